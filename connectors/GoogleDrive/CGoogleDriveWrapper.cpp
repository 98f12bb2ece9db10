#include "connectors/GoogleDrive/CGoogleDriveWrapper.h"
#include "platform/services/ContainerRoot.h"

#include "connectors/GoogleDrive/CGoogleDriveFileObject.h"
#include "connectors/GoogleDrive/GoogleDriveHelper.h"
#include "core/NSStringExtension.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "transfer/CGoogleDriveTaskObject.h"
#include "transfer/CTaskCenter.h"
#include "transfer/TaskErrorCode.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include "transfer/CServiceModule.h"

namespace {

constexpr const char* kGoogleDriveWrapperFolderType = "application/vnd.google-apps.folder";

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// The Drive id a record names (listed or read back from a task file).
std::optional<std::string> driveIdOf(const std::shared_ptr<CFileObject>& record) {
    auto drive = std::dynamic_pointer_cast<CGoogleDriveFileObject>(record);
    if (!drive) return std::nullopt;
    if (nonEmpty(drive->fileIdentifer())) return drive->fileIdentifer();
    return std::nullopt;
}

}  // namespace

// One deletion of several records, worked through one reply at a time.
struct CGoogleDriveWrapper::Deletion {
    std::weak_ptr<CGoogleDriveBasedFileOperationDelegate> browser;
    Task task;
    FileArray records;
    size_t index = 0;
};

std::shared_ptr<CGoogleDriveWrapper> CGoogleDriveWrapper::shareGoogleDrive() {
    return platform::InstanceOwner::shared<CGoogleDriveWrapper>([] {
        GoogleDriveHelper::initGoogleDocMap();
        return std::make_shared<CGoogleDriveWrapper>(Private{});
    });
}

CServiceModule CGoogleDriveWrapper::serviceModule() {
    return CGoogleDriveTaskObject::serviceModule().completedWith(installDownloadSource, [] { return shareGoogleDrive(); });
}

// A listed Drive file becomes a download: its export or media address, and
// its local name reduced to one name inside the download folder. A file with
// no such name is not queued.
bool CGoogleDriveWrapper::installDownloadSource(CTaskObject& task, const std::shared_ptr<CFileObject>& record) {
    auto drive = std::dynamic_pointer_cast<CGoogleDriveFileObject>(record);
    auto driveTask = dynamic_cast<CGoogleDriveTaskObject*>(&task);
    if (!drive || !driveTask) return false;
    drive->resetDefaultDownloadInfo();
    if (!nonEmpty(drive->stringDownloadURL())) return false;
    driveTask->setLocalFileName(drive->stringDownloadName());
    if (!driveTask->localFileName()) {
        std::fprintf(stderr, "quillmere: a Google Drive file without a usable local name was not queued\n");
        return false;
    }
    driveTask->setDownloadDriveURL(drive->stringDownloadURL());
    return true;
}

bool CGoogleDriveWrapper::isAuthorized() const { return CGoogleDriveClient::shared().isAuthorized(); }

void CGoogleDriveWrapper::setAuthorization(const std::optional<CGoogleDriveClient::Authorization>& authorization) {
    CGoogleDriveClient::shared().setAuthorization(authorization);
}

void CGoogleDriveWrapper::authorizeWithCode(const std::string& code, const std::string& codeVerifier,
                                            const std::string& redirectURI, std::function<void(bool signedIn)> done) {
    CGoogleDriveClient::shared().authorizeWithCode(code, codeVerifier, redirectURI, std::move(done));
}

bool CGoogleDriveWrapper::logout() {
    CGoogleDriveClient::shared().setAuthorization(std::nullopt);
    return true;
}

// ---- transfers

bool CGoogleDriveWrapper::startTask(const std::shared_ptr<CTaskObject>& task) {
    auto driveTask = std::dynamic_pointer_cast<CGoogleDriveTaskObject>(task);
    if (!driveTask || !driveTask->taskGUUID()) return false;
    // Signed out: refused, so the task waits instead of running unauthorised.
    if (!isAuthorized()) return false;
    beginCloudRun(task);
    bool began = false;
    if (task->isDownloadTask()) {
        began = downloadSteps(driveTask);
    } else if (task->isUploadTask()) {
        began = uploadSteps(driveTask);
    }
    threadMainDidBegin(task);
    if (began) {
        addRunningTask(task);
    } else {
        later(0.3, [this, task] { threadMainDidStop(task); });
    }
    return true;
}

bool CGoogleDriveWrapper::downloadSteps(const std::shared_ptr<CGoogleDriveTaskObject>& task) {
    const auto url = task->downloadDriveURL();
    if (!nonEmpty(url)) return false;
    // The address may come from a saved task file: the account's token goes
    // to the service's own host only.
    if (!CGoogleDriveClient::shared().isAPIAddress(*url)) {
        std::fprintf(stderr, "quillmere: a Google Drive download whose address is not on the service's host was refused\n");
        task->setErrorCode(TaskErrorCode::kDownloadFailed);
        return false;
    }
    auto call = CGoogleDriveClient::shared().fetch(
        *url, task->stringTaskCachePath(), progressTo(task, &CGoogleDriveWrapper::transferProgress, true),
        replyTo(task, &CGoogleDriveWrapper::transferReply, TaskErrorCode::kDownloadFailed));
    task->setDownloadFetcher(call);
    return true;
}

bool CGoogleDriveWrapper::uploadSteps(const std::shared_ptr<CGoogleDriveTaskObject>& task) {
    const auto path = task->stringTaskFilePathWithName();
    const auto folder = task->targetFolderID();
    if (!nonEmpty(path) || !nonEmpty(folder)) return false;
    // A file that cannot be sent ends its run failed a moment later.
    bool refused = false;
    const auto source = openUploadSource(task, 0.5, &refused);
    if (!source) {
        if (!refused) later(0.5, [this, task] { threadMainDidStop(task); });
        return true;
    }
    // The file's own size decides, not the size recorded when it was queued:
    // a file that has bytes is never sent as an empty one.
    const bool empty = source->size == 0;
    const std::string name = task->localFileName().value_or("");
    auto call = CGoogleDriveClient::shared().createFile(
        name, *folder, empty ? std::nullopt : std::optional<std::string>(source->name),
        empty ? std::string("text/plain") : NSStringExtension(name).MIMETypeWithDefaultMIMEType("binary/octet-stream"),
        progressTo(task, &CGoogleDriveWrapper::transferProgress, false),
        replyTo(task, &CGoogleDriveWrapper::transferReply, TaskErrorCode::kUploadFailed));
    task->setTaskTicket(call);
    return true;
}

void CGoogleDriveWrapper::transferProgress(const std::shared_ptr<CGoogleDriveTaskObject>& task, uint64_t done,
                                           uint64_t total, bool download) {
    if (task->checkTaskStatu(CTaskObject::kStatuCancelRequested | CTaskObject::kStatuStopped)) return;
    // A download of a file listed without a size (a Google document) takes
    // its total from the first report.
    if (download && task->totalSize() == 0) {
        task->setTotalSize(total);
        return;
    }
    // An unknown total leaves the fraction where the known size puts it, or
    // at 0: never infinite, never past 1.
    const uint64_t whole = total > 0 ? total : (download ? task->totalSize() : 0);
    double fraction = whole > 0 ? static_cast<double>(static_cast<float>(done) / static_cast<float>(whole)) : 0.0;
    task->setTaskProgress(std::clamp(fraction, 0.0, 1.0));
    threadMainDidProgress(task);
}

void CGoogleDriveWrapper::transferReply(const std::shared_ptr<CGoogleDriveTaskObject>& task,
                                        const CGoogleDriveClient::Result& result, uint64_t failureCode) {
    // A transfer the user cancelled is reported by the cancellation alone.
    if (task->checkTaskStatu(CTaskObject::kStatuCancelRequested | CTaskObject::kStatuStopped)) return;
    // Stopped from elsewhere (the application ends): it still ends once.
    if (result.canceled) {
        later(0.2, [this, task] { threadMainDidCancel(task); });
        return;
    }
    if (result.ok) {
        threadMainDidFinish(task);
        return;
    }
    task->setErrorCode(failureCode);
    if (result.linkLeadsOutside) reportUploadLeadingOutside(task);
    threadMainDidStop(task);
}

bool CGoogleDriveWrapper::cancelTask(const std::shared_ptr<CTaskObject>& task) {
    auto driveTask = std::dynamic_pointer_cast<CGoogleDriveTaskObject>(task);
    return driveTask && cancelTransfer(task, driveTask->downloadFetcher(), driveTask->taskTicket());
}

// ---- browse operations

std::shared_ptr<CGoogleDriveFileObject> CGoogleDriveWrapper::fileObjectWithDriveFile(const GoogleDriveFile& file) {
    auto record = std::make_shared<CGoogleDriveFileObject>();
    record->setDriveFile(file);
    record->addFileFlag(file.mimeType == kGoogleDriveWrapperFolderType ? CFileObject::kFlagFolder
                                                                       : CFileObject::kFlagFile);
    record->setModifyTimeWithDate(file.modifiedTime);
    record->setFileSize(file.size);
    return record;
}

namespace {

// A listing's pages as its request's worker read them: how many entries
// they held, and the records of those not in the trash.
struct DriveListingPages {
    size_t entries = 0;
    CGoogleDriveWrapper::FileArray records;
};

}  // namespace

bool CGoogleDriveWrapper::startGetListWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task || !nonEmpty(task->targetFolderID())) return false;
    const uint64_t listing = beginListing();
    std::weak_ptr<CGoogleDriveWrapper> weak = std::static_pointer_cast<CGoogleDriveWrapper>(shared_from_this());
    std::weak_ptr<CGoogleDriveBasedFileOperationDelegate> browser = controller;
    // Filled on the worker, page by page; read by the reply after it.
    auto pages = std::make_shared<DriveListingPages>();
    auto digest = [pages](const nlohmann::json& files) {
        pages->entries += files.size();
        pages->records.reserve(pages->records.size() + files.size());
        for (const auto& entry : files) {
            auto file = GoogleDriveFile::fromJSON(entry);
            if (!file || file->trashed) continue;
            pages->records.push_back(fileObjectWithDriveFile(*file));
        }
    };
    auto call = CGoogleDriveClient::shared().listFiles(
        *task->targetFolderID(),
        [weak, browser, task, listing, pages](const CGoogleDriveClient::Result& result) {
            auto self = weak.lock();
            // The reply of a listing that a newer one replaced belongs to a
            // screen that no longer shows: dropped.
            if (!self || !self->isCurrentListing(listing)) return;
            auto receiver = browser.lock();
            if (!result.ok || pages->entries == 0) {
                if (!result.ok && task->errorCode() == 0) task->setErrorCode(TaskErrorCode::kList);
                if (receiver) receiver->didGotListFilesAtTask(nullptr, task);
                return;
            }
            auto list = std::make_shared<FileArray>(std::move(pages->records));
            if (receiver) receiver->didGotListFilesAtTask(list, task);
        },
        std::move(digest));
    task->setTaskTicket(call);
    return true;
}

bool CGoogleDriveWrapper::startRenameFileWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task) return false;
    const auto fileId = driveIdOf(task->driveFileObj());
    if (!fileId || !nonEmpty(task->fileOperationName())) return false;
    std::weak_ptr<CGoogleDriveBasedFileOperationDelegate> browser = controller;
    auto call = CGoogleDriveClient::shared().updateName(
        *fileId, *task->fileOperationName(), [browser, task](const CGoogleDriveClient::Result& result) {
            if (!result.ok) task->setErrorCode(TaskErrorCode::kRename);
            if (auto receiver = browser.lock()) receiver->didRenameFileAtTask(task);
        });
    task->setTaskTicket(call);
    return true;
}

bool CGoogleDriveWrapper::startMakeDirWithControllerTaskItem(const Browser& controller, const Task& task) {
    beginBrowse(controller, task);
    if (!task || !nonEmpty(task->targetFolderID()) || !nonEmpty(task->fileOperationName())) return false;
    std::weak_ptr<CGoogleDriveBasedFileOperationDelegate> browser = controller;
    auto call = CGoogleDriveClient::shared().createFolder(
        *task->fileOperationName(), *task->targetFolderID(),
        [browser, task](const CGoogleDriveClient::Result& result) {
            auto file = result.ok ? GoogleDriveFile::fromJSON(result.value) : std::nullopt;
            if (!file) {
                task->setErrorCode(TaskErrorCode::kNewFolder);
            } else {
                auto record = std::make_shared<CGoogleDriveFileObject>();
                record->setDriveFile(*file);
                record->setModifyTimeWithDate(file->createdTime);
                record->setFileSize(file->size);
                record->addFileFlag(CFileObject::kFlagFolder);
                task->setDriveFileObj(record);
            }
            if (auto receiver = browser.lock()) receiver->didMakeDirAtTask(task);
        });
    task->setTaskTicket(call);
    return true;
}

bool CGoogleDriveWrapper::startDeleteFileWithControllerTaskItemDeleteArr(const Browser& controller, const Task& task,
                                                                         const FileArray& deleteArr) {
    beginBrowse(controller, task);
    if (!task || deleteArr.empty()) return false;
    auto deletion = std::make_shared<Deletion>();
    deletion->browser = controller;
    deletion->task = task;
    deletion->records = deleteArr;
    deleteNext(deletion);
    return true;
}

// Sends the deletion of the next record; the reply sends the one after it,
// so the records go in order and the first failure ends the operation.
void CGoogleDriveWrapper::deleteNext(const std::shared_ptr<Deletion>& deletion) {
    auto finish = [deletion](bool failed) {
        std::shared_ptr<FileArray> undeleted;
        if (failed) {
            deletion->task->setErrorCode(TaskErrorCode::kDelete);
            undeleted = std::make_shared<FileArray>(FileArray{deletion->records[deletion->index]});
        }
        if (auto receiver = deletion->browser.lock()) receiver->didDeleteFileAtTaskUndeleteArr(deletion->task, undeleted);
    };
    const auto fileId = driveIdOf(deletion->records[deletion->index]);
    if (!fileId) {
        // A record without a Drive id cannot be deleted: it fails here,
        // after the ones before it went.
        platform::RunLoop::main().post([finish] { finish(true); });
        return;
    }
    std::weak_ptr<CGoogleDriveWrapper> weak = std::static_pointer_cast<CGoogleDriveWrapper>(shared_from_this());
    auto call = CGoogleDriveClient::shared().deleteFile(
        *fileId, [weak, deletion, finish](const CGoogleDriveClient::Result& result) {
            if (!result.ok) {
                finish(true);
                return;
            }
            if (++deletion->index >= deletion->records.size()) {
                finish(false);
                return;
            }
            if (auto self = weak.lock()) self->deleteNext(deletion);
        });
    deletion->task->setTaskTicket(call);
}
