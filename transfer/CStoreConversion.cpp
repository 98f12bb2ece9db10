#include "transfer/CStoreConversion.h"
#include "platform/services/ContainerRoot.h"

#include "core/AppDataBase.h"
#include "core/CBoxTaskItem.h"
#include "core/CDatabaseWrapper.h"
#include "core/CGoogleDriveTaskItem.h"
#include "core/CHistoryObject.h"
#include "core/CStoreText.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/TextUtils.h"
#include "transfer/CBoxTaskObject.h"
#include "transfer/CDropBoxTaskObject.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CGoogleDriveTaskObject.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CWebsiteHost.h"
#include "transfer/CWebsiteTaskObject.h"
#include "transfer/ExportPool.h"

#include <algorithm>
#include <map>
#include <set>

using platform::FileManager;
using platform::TextUtils;

namespace {

using TaskItems = std::vector<std::shared_ptr<CTaskItem>>;

uint64_t directionBit(uint64_t rowMode) {
    if (rowMode == CTaskItem::kModeUpload) return CTaskObject::kModeUpload;
    if (rowMode == CTaskItem::kModeDownload) return CTaskObject::kModeDownload;
    return 0;
}

constexpr uint64_t kServerModes = CTaskObject::kModeFTP | CTaskObject::kModeFTPS | CTaskObject::kModeSFTP;

uint64_t nonNegative(int64_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }

// A partial-download file named by a row is touched only where the
// application keeps such files, inside Caches: the row's texts come from a
// file and could name anything.
std::optional<std::string> rowCacheFile(CTaskItem& row) {
    std::string path = row.cachesPathWithName();
    if (!ExportPool::pathIsAtOrBelow(path, platform::Container::cachesPath())) return std::nullopt;
    if (!platform::ContainerRoot::attributesOfItem(path)) return std::nullopt;
    return path;
}

// The local name and folder: an upload's file item, a download's target.
void setLocal(CTaskObject& task, const CTaskItem& row, bool download) {
    if (download) {
        task.setStringTaskFileName(row.targetName());
        task.setStringTaskFilePath(row.targetPathWithoutName());
    } else {
        task.setStringTaskFileName(row.fileItem()->fileName());
        task.setStringTaskFilePath(row.fileItem()->filePath());
    }
}

// What a converted row still asks of its files once its task file is written.
enum class CacheStep { none, remove, moveToTask };

struct MadeTask {
    std::shared_ptr<CTaskObject> task;
    CacheStep cacheStep = CacheStep::none;
};

// The record of a task row by its service, filled by direction; empty for a
// row of no known service.
MadeTask makeTask(CTaskItem& row) {
    const std::optional<std::string>& type = row.serverType();
    const bool download = row.taskMode() == CTaskItem::kModeDownload;
    const auto& file = row.fileItem();
    const std::optional<std::string> fileName = file->fileName();
    const std::optional<std::string> fileFolder = file->filePath();
    MadeTask made;
    if (type == "GoogleDrive") {
        auto task = std::make_shared<CGoogleDriveTaskObject>();
        task->addTaskMode(CTaskObject::kModeGoogleDrive);
        auto* drive = dynamic_cast<CGoogleDriveTaskItem*>(&row);
        if (download)
            task->setDownloadDriveURL(fileFolder);
        else if (drive)
            task->setTargetFolderID(drive->targetFolderID());
        made.task = task;
    } else if (type == "Box.net") {
        auto task = std::make_shared<CBoxTaskObject>();
        task->addTaskMode(CTaskObject::kModeBox);
        auto* box = dynamic_cast<CBoxTaskItem*>(&row);
        std::optional<std::string> boxID = box ? box->targetBoxID() : std::nullopt;
        if (download)
            task->setDownloadBoxID(boxID);
        else
            task->setTargetFolderID(boxID);
        made.task = task;
    } else if (type == "DropBox") {
        auto task = std::make_shared<CDropBoxTaskObject>();
        task->addTaskMode(CTaskObject::kModeDropbox);
        if (download)
            task->setDownloadFilePathWithName(TextUtils::pathByAppendingComponent(fileFolder.value_or(""),
                                                                                  fileName.value_or("")));
        else
            task->setTargetDropboxFolder(row.targetPathWithoutName());
        made.task = task;
    } else if (type == "Website") {
        auto task = std::make_shared<CWebsiteTaskObject>();
        task->addTaskMode(CTaskObject::kModeWebsite);
        if (download)
            task->setDownloadURL(TextUtils::pathByAppendingComponent(fileFolder.value_or(""), fileName.value_or("")));
        made.task = task;
    } else if (type == "FTP" || type == "FTPS" || type == "SFTP") {
        std::optional<std::string> remoteName = download ? fileName : row.targetName();
        std::optional<std::string> remoteFolder = download ? fileFolder : row.targetPathWithoutName();
        if (type == "SFTP") {
            auto task = std::make_shared<CSFTPTask>();
            task->addTaskMode(CTaskObject::kModeSFTP);
            task->setRemoteFileName(remoteName);
            task->setRemoteFilePath(remoteFolder);
            made.task = task;
        } else {
            std::shared_ptr<CFTPTask> task;
            if (type == "FTPS")
                task = std::make_shared<CFTPSTask>();
            else
                task = std::make_shared<CFTPTask>();
            task->addTaskMode(type == "FTPS" ? CTaskObject::kModeFTPS : CTaskObject::kModeFTP);
            task->setRemoteFileName(remoteName);
            task->setRemoteFilePath(remoteFolder);
            made.task = task;
        }
    }
    if (!made.task) return made;
    // The direction before the local name: an upload's name may be a path
    // below its folder.
    made.task->addTaskMode(directionBit(row.taskMode()));
    setLocal(*made.task, row, download);
    // A cloud download starts over; an FTP-family one keeps its partial file.
    if (download) made.cacheStep = made.task->checkTaskMode(kServerModes) ? CacheStep::moveToTask : CacheStep::remove;
    return made;
}

void setHost(CTaskObject& task, const std::shared_ptr<CHostObject>& host) {
    if (auto* sftp = dynamic_cast<CSFTPTask*>(&task)) {
        sftp->setHostObject(std::dynamic_pointer_cast<CSFTPHost>(host));
    } else if (auto* ftp = dynamic_cast<CFTPTask*>(&task)) {
        ftp->setHostObject(std::dynamic_pointer_cast<CFTPHost>(host));
    }
}

// State of the task pass that the server pass needs.
struct TaskPass {
    bool complete = true;
    // Servers whose records were saved for tasks, by row id.
    std::map<int64_t, std::shared_ptr<CHostObject>> savedServers;
    // Servers of tasks that stay in the store: their rows stay as well.
    std::set<int64_t> keptServers;
    // Servers that at least one written task file carries.
    std::set<int64_t> serversInTaskFiles;
};

// A: every unfinished task row into a task file, removed from the store once
// its file is written.
void convertTasks(TaskPass& pass) {
    auto rows = CDatabaseWrapper::taskItemList();
    if (!rows) {
        pass.complete = false;
        return;
    }
    for (const auto& row : *rows) {
        MadeTask made = makeTask(*row);
        if (!made.task) {
            // No service this system knows: nothing to convert it into.
            if (!CDatabaseWrapper::removeTaskItemWithID(row->taskID())) pass.complete = false;
            continue;
        }
        CTaskObject& task = *made.task;
        task.addTaskMode(directionBit(row->taskMode()));

        const bool usesServer = task.checkTaskMode(kServerModes);
        const int64_t serverID = row->serverID();
        bool failed = false;
        if (usesServer) {
            auto known = pass.savedServers.find(serverID);
            if (known != pass.savedServers.end()) {
                setHost(task, known->second);
            } else if (auto item = CDatabaseWrapper::selectServerItemByID(serverID)) {
                auto host = CStoreConversion::hostObjWithServerItem(*item);
                if (host && host->coverSaveToFile()) {
                    pass.savedServers[serverID] = host;
                    setHost(task, host);
                } else {
                    failed = true;
                }
            }
        }

        task.setTaskStatu(CStoreConversion::taskStatuForRowStatu(row->taskStatu()));
        task.setTotalSize(nonNegative(row->totalSize()));
        if (row->taskMode() == CTaskItem::kModeUpload) {
            ExportPool::createPoolFolder();
            auto folder = task.localFilePath();
            if (folder && ExportPool::pathIsAtOrBelow(*folder, ExportPool::poolPath())) task.setHasUploadTempFile(true);
        }

        if (!failed && !task.coverSaveToFile()) failed = true;
        if (!failed && !CDatabaseWrapper::removeTaskItemWithID(row->taskID())) {
            // The row stays for the next start: so must no second task.
            task.deleteSavedFile();
            failed = true;
        }
        if (failed) {
            pass.complete = false;
            if (usesServer) pass.keptServers.insert(serverID);
            continue;
        }

        if (usesServer) pass.serversInTaskFiles.insert(serverID);
        if (made.cacheStep != CacheStep::none) {
            if (auto cache = rowCacheFile(*row)) {
                if (made.cacheStep == CacheStep::moveToTask)
                    platform::ContainerRoot::moveItem(*cache, task.stringTaskCachePath());
                else
                    platform::ContainerRoot::removeItem(*cache);
            }
        }
    }
    // A server row converted for its tasks is removed once all of them are.
    // A server file that no written task carries is taken back while its row
    // stays, so that the next start does not write the server twice.
    for (const auto& [serverID, host] : pass.savedServers) {
        if (pass.keptServers.count(serverID)) {
            if (!pass.serversInTaskFiles.count(serverID)) host->deleteSavedFile();
            continue;
        }
        if (!CDatabaseWrapper::removeServerItemWithID(serverID)) pass.complete = false;
    }
}

std::shared_ptr<CHistoryObject> historyEntry(const CTaskItem& row) {
    auto entry = std::make_shared<CHistoryObject>();
    // Finished uploads of the oldest store name their file only in the file item.
    if (row.taskMode() == CTaskItem::kModeUpload && (!row.targetName() || row.targetName()->empty())) {
        entry->setStringFileName(row.fileItem()->fileName());
        entry->setStringFilePath(row.fileItem()->filePath());
    } else {
        entry->setStringFileName(row.targetName());
        entry->setStringFilePath(row.targetPathWithoutName());
    }
    entry->setFinishTime(row.finishTime());
    entry->setFileSize(nonNegative(row.totalSize()));
    return entry;
}

bool writeHistoryFile(CTaskCenter::HistoryList entries, const std::string& path) {
    if (entries.empty()) return true;
    // The task centre keeps its histories oldest first.
    std::reverse(entries.begin(), entries.end());
    std::vector<std::shared_ptr<platform::Archivable>> objects(entries.begin(), entries.end());
    return platform::KeyedArchiver::archiveRootObjectArrayToFile(objects, path);
}

// B: the newest twenty finished transfers into the two history files; the
// finished rows leave the store once both files are written.
bool convertHistory() {
    auto rows = CDatabaseWrapper::historyList();
    if (!rows) return false;
    if (rows->empty()) return true;
    TaskItems sorted = *rows;
    // Newest first; rows without a finish time last, equal times in store order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (!a->finishTime() || !b->finishTime()) return a->finishTime().has_value() && !b->finishTime();
        return a->finishTime()->timeIntervalSince(*b->finishTime()) > 0;
    });
    if (sorted.size() > CTaskCenter::kHistoryLimit) sorted.resize(CTaskCenter::kHistoryLimit);
    CTaskCenter::HistoryList uploads, downloads;
    for (const auto& row : sorted) {
        if (row->taskMode() == CTaskItem::kModeUpload) uploads.push_back(historyEntry(*row));
        if (row->taskMode() == CTaskItem::kModeDownload) downloads.push_back(historyEntry(*row));
    }
    if (!writeHistoryFile(uploads, CTaskCenter::uploadHistoryFilePath())) return false;
    if (!writeHistoryFile(downloads, CTaskCenter::downloadHistoryFilePath())) return false;
    return CDatabaseWrapper::clearupHistoryTaskItem();
}

// C: the user's website bookmarks into website records, last row first; a
// row leaves the store once its file is written.
bool convertBookmarks() {
    auto rows = CDatabaseWrapper::websiteItemList();
    if (!rows) return false;
    bool complete = true;
    for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
        const auto& row = *it;
        auto host = std::make_shared<CWebsiteHost>();
        host->setHostType(CHostObject::kHostTypeWebsite);
        host->setHostName(row->serverName());
        host->setHostURL(row->hostURL());
        if (!host->coverSaveToFile()) {
            complete = false;
            continue;
        }
        if (!CDatabaseWrapper::removeWebsiteItemWithID(row->serverID())) {
            host->deleteSavedFile();
            complete = false;
        }
    }
    return complete;
}

// D: the FTP, FTPS and SFTP rows no task took into server files.
bool convertServers(const TaskPass& pass) {
    auto rows = CDatabaseWrapper::serverItemList();
    if (!rows) return false;
    bool complete = true;
    for (const auto& row : *rows) {
        if (pass.savedServers.count(row->serverID()) || pass.keptServers.count(row->serverID())) {
            complete = false;
            continue;
        }
        auto host = CStoreConversion::hostObjWithServerItem(*row);
        if (!host) continue;
        if (!host->coverSaveToFile()) {
            complete = false;
            continue;
        }
        if (!CDatabaseWrapper::removeServerItemWithID(row->serverID())) {
            host->deleteSavedFile();
            complete = false;
        }
    }
    return complete;
}

// The fields every server row gives its record; no GUID (the first save gives
// one) and no default local folder.
template <class Host>
void setServerFields(Host& host, const CServerItem& item) {
    host.setHostName(item.serverName());
    host.setHostAddress(item.hostURL());
    host.setDefaultRemotePath(item.defaultPath());
    host.setHostPort(nonNegative(item.defaultPort()));
    host.setUserName(item.userName());
    host.setUserPassword(item.passWord());
}

}  // namespace

uint64_t CStoreConversion::taskStatuForRowStatu(uint64_t rowStatu) {
    switch (rowStatu) {
        case 1:
            return CTaskObject::kStatuWaiting;
        case 3:
        case 5:
            return CTaskObject::kStatuStopped;
        case 2:
        case 4:
        case 6:
            return CTaskObject::kStatuFailed | CTaskObject::kStatuStopped;
        default:
            return CTaskObject::kStatuWaiting;
    }
}

std::shared_ptr<CHostObject> CStoreConversion::hostObjWithServerItem(const CServerItem& item) {
    const std::optional<std::string>& type = item.serverType();
    if (type == "FTP" || type == "FTPS") {
        std::shared_ptr<CFTPHost> host;
        if (type == "FTPS")
            host = std::make_shared<CFTPSHost>();
        else
            host = std::make_shared<CFTPHost>();
        setServerFields(*host, item);
        return host;
    }
    if (type == "SFTP") {
        auto host = std::make_shared<CSFTPHost>();
        setServerFields(*host, item);
        const std::string keyPath = item.keyPath().value_or("");
        if (keyPath.size() >= 3) {
            host->setKeyfileName(TextUtils::lastPathComponent(keyPath));
            host->setKeyfilePassphrase(item.passPhrase());
            host->setKeyfileFormat(1);
            host->setLoginType(SFTPLoginType::PrivateKey);
        } else {
            host->setLoginType(SFTPLoginType::Password);
        }
        return host;
    }
    return nullptr;
}

bool CStoreConversion::saveDataBaseToConfigureFileWithNewObject() {
    TaskPass pass;
    convertTasks(pass);
    bool complete = pass.complete;
    complete = convertHistory() && complete;
    complete = convertBookmarks() && complete;
    complete = convertServers(pass) && complete;
    return complete;
}

bool CStoreConversion::upgradeToConfigureFiles() {
    const std::string caches = platform::Container::cachesPath();
    if (caches.empty()) return true;
    const std::string store = CDatabaseWrapper::pathDatabase();
    // Both stores are the application's own: each reached from the
    // container's root, no link followed.
    const auto exists = [](const std::string& path) {
        return platform::ContainerRoot::attributesOfItem(path).has_value();
    };
    if (!exists(AppDataBase::pathDatabase()) && !exists(store)) return true;
    // A store that cannot be opened or prepared is left as it is.
    if (!CDatabaseWrapper::initAppVersion()) return true;
    // Rows leave the store as they are converted. A secret that does not
    // decipher (written under another DES key text) reaches no converted
    // record, so the store as it was before is kept aside for it: a copy is
    // taken first and kept only then.
    const uint64_t failuresBefore = CStoreText::decipherFailureCount();
    const std::string copy = store + ".before-conversion";
    platform::ContainerRoot::removeItem(copy);
    const bool copied = platform::ContainerRoot::copyFile(store, copy, 0600);
    const bool complete = saveDataBaseToConfigureFileWithNewObject();
    if (CStoreText::decipherFailureCount() != failuresBefore)
        CDatabaseWrapper::keepStoreFileAside(copied ? copy : store, CDatabaseWrapper::kFileName);
    if (exists(copy)) platform::ContainerRoot::removeItem(copy);
    // While "appData" is still there, the version row of this store is what
    // keeps it from being imported twice.
    if (complete && !exists(AppDataBase::pathDatabase())) {
        platform::ContainerRoot::removeItem(store);
        const std::string journal = store + "-journal";
        if (exists(journal)) platform::ContainerRoot::removeItem(journal);
    }
    return true;
}
