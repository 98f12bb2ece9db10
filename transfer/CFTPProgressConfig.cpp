#include "transfer/CFTPProgressConfig.h"

#include "platform/services/ContainerRoot.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/OwnedSetting.h"
#include "platform/services/TextUtils.h"

#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CFTPWrapper.h"
#include "transfer/CFTPWrapperInterface.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/TaskLocalPlaces.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Seconds on the monotonic clock: the stall rule measures a span, which a
// change of the wall clock must not stretch or cut. Never 0 (0 means "no
// chunk yet").
uint64_t nowSeconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count()) + 1;
}

// A decimal number at the start of the text; 0 without digits. Saturates
// instead of overflowing.
int64_t leadingNumber(const char* text) {
    int64_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::numeric_limits<int64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

struct CFTPProgressConfig::StallSetting : platform::OwnedSetting<uint64_t> {
    StallSetting() : OwnedSetting(kDefaultStallSeconds) {}
};

uint64_t CFTPProgressConfig::stallSeconds() { return platform::InstanceOwner::shared<StallSetting>()->get(); }

void CFTPProgressConfig::setStallSeconds(uint64_t seconds) {
    platform::InstanceOwner::shared<StallSetting>()->set(seconds ? seconds : kDefaultStallSeconds);
}

CFTPProgressConfig::CFTPProgressConfig() { watchSizeFeature_ = true; }

CFTPProgressConfig::~CFTPProgressConfig() {
    closeFileStream();
    startTaskTime_ = 0;
}

void CFTPProgressConfig::setupOpt(char* errorBuffer) {
    CFTPConfig::setupOpt(errorBuffer);
    if (!curlHandle_) return;
    curl_easy_setopt(curlHandle_.get(), CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
}

bool CFTPProgressConfig::openFileStreamWithMode(const std::string& path, const std::string& mode) {
    if (fileStream_) return false;
    fileStream_ = platform::ContainerRoot::openStream(path, mode);
    return fileStream_ != nullptr;
}

bool CFTPProgressConfig::seekFileStream() {
    auto t = task();
    if (!fileStream_ || !t || t->resumeOffsetSize() == 0) return false;
    if (!t->checkTaskMode(CTaskObject::kModeUpload | CTaskObject::kModeResume)) return false;
    return fseeko(fileStream_.get(), static_cast<off_t>(t->resumeOffsetSize()), SEEK_SET) == 0;
}

void CFTPProgressConfig::closeFileStream() { fileStream_.reset(); }

TransferOutcome CFTPProgressConfig::ftpDownload() { return runTransfer(Kind::download); }
TransferOutcome CFTPProgressConfig::ftpResumeDownload() { return runTransfer(Kind::resumedDownload); }
TransferOutcome CFTPProgressConfig::ftpUpload() { return runTransfer(Kind::upload); }
TransferOutcome CFTPProgressConfig::ftpResumeUpload() { return runTransfer(Kind::resumedUpload); }

bool CFTPProgressConfig::openLocalSide(Kind kind, bool following) {
    auto t = task();
    if (!t) return false;
    switch (kind) {
    case Kind::download:
        return openFileStreamWithMode(t->stringTaskCachePath(), "wb+");
    case Kind::resumedDownload: {
        const std::string cache = t->stringTaskCachePath();
        if (following) {
            // The following files of a resumed chain start afresh.
            t->setResumeOffsetSize(0);
            return openFileStreamWithMode(cache, "wb+");
        }
        // The part held is the size of the file opened (one set aside for
        // another link to it starts afresh), never of what stood at its name.
        if (!openFileStreamWithMode(cache, "ab+")) return false;
        struct stat held {};
        const bool sized = ::fstat(::fileno(fileStream_.get()), &held) == 0 && held.st_size > 0;
        t->setResumeOffsetSize(sized ? static_cast<uint64_t>(held.st_size) : 0);
        return true;
    }
    case Kind::upload:
    case Kind::resumedUpload: {
        // Opened now, from its place, without following a link: what is sent
        // is what this descriptor reads, whatever stands at its path later.
        uint64_t refused = 0;
        auto source = TaskLocalPlaces::openUploadSource(*t, &refused);
        if (!source) {
            if (refused) setTaskErrorCode(refused);
            return false;
        }
        sendsFolder_ = source->isFolder;
        if (sendsFolder_) {
            t->setTotalSize(0);
            return true;
        }
        t->setTotalSize(source->size);
        // Nothing of the file is known to be on the server until its size
        // answers: a stale offset would misplace the progress.
        t->setResumeOffsetSize(0);
        fileStream_.reset(::fdopen(source->file.get(), "rb"));
        if (!fileStream_) return false;
        source->file.release();
        return true;
    }
    }
    return false;
}

std::vector<std::string> CFTPProgressConfig::commandList(Kind kind, bool first, bool sendOpts) {
    auto t = task();
    std::vector<std::string> commands;
    if (!t) return commands;
    if (first && sendOpts) commands.push_back(kUTF8OptionCommand);
    const std::string folder = t->remoteFilePath().value_or("");
    auto toFolder = folderCommands(folder);
    // The file before went into a sub-folder of a session that started in
    // the remote folder: back up to it.
    if (toFolder.empty()) commands.insert(commands.end(), enteredDepth_, "CDUP");
    enteredDepth_ = 0;
    for (auto& c : toFolder) commands.push_back(std::move(c));
    folderCheck_.clear();
    folderCheckFailed_ = false;
    const bool upload = kind == Kind::upload || kind == Kind::resumedUpload;
    if (upload) {
        for (auto& c : remoteFolderCommands(t->remoteFileName().value_or(""), sendsFolder_)) commands.push_back(std::move(c));
    }
    commands.push_back("PWD");
    if (upload && sendsFolder_) return commands;
    commands.push_back("TYPE I");
    if (kind == Kind::resumedDownload && isSupportSize_) commands.push_back("SIZE " + t->remoteFileName().value_or(""));
    if (kind == Kind::resumedUpload && isSupportSize_) {
        // In a sub-folder the session stands in it already. A file not (or
        // no longer) on the server is refused its size: the upload then
        // starts from 0 ("*": the refusal does not end the session).
        commands.push_back("*SIZE " + (enteredDepth_ > 0 ? storedName(*t) : t->stringRemoteFilePathWithName().value_or("")));
    }
    if (upload) commands.push_back("PASV");
    return commands;
}

std::vector<std::string> CFTPProgressConfig::remoteFolderCommands(const std::string& name, bool nameIsFolder) {
    std::vector<std::string> commands;
    const auto parts = CTaskObject::relativePathParts(name);
    const size_t folders = !parts ? 0 : nameIsFolder ? parts->size() : parts->size() - 1;
    if (folders == 0) return commands;
    // Each folder on the way is asked for; one that exists already is
    // refused, which must not end the session ("*": libcurl goes on).
    std::string path;
    for (size_t i = 0; i < folders; ++i) {
        path = i == 0 ? (*parts)[0] : path + "/" + (*parts)[i];
        commands.push_back("*MKD " + path);
    }
    // Entering the deepest one fails when it is still missing; the file is
    // stored there under its own name (libcurl would split a name holding
    // "/" into folders of the session's starting point).
    folderCheck_ = "CWD " + path;
    commands.push_back(folderCheck_);
    enteredDepth_ = folders;
    return commands;
}

CURLcode CFTPProgressConfig::performFile(Kind kind, bool first, bool sendOpts) {
    auto t = task();
    if (!t) return CURLE_FAILED_INIT;
    // Without its size question libcurl also leaves out the REST of a
    // resumed download, so a download that continues asks it.
    const bool upload = kind == Kind::upload || kind == Kind::resumedUpload;
    sizeQuestionSkipped_ = skipsKnownSizeQuestion_ && !upload && t->totalSize() > 0 &&
                           (kind == Kind::download || t->resumeOffsetSize() == 0);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_IGNORE_CONTENT_LENGTH, sizeQuestionSkipped_ ? 1L : 0L);
    return performWithCommands(commandList(kind, first, sendOpts), false);
}

CURLcode CFTPProgressConfig::makeUploadedFolder(Kind kind, bool first, bool sendOpts) {
    // Commands only: no file is named and no body moves.
    if (!setupURLWithPath("")) return CURLE_URL_MALFORMAT;
    curl_easy_setopt(curlHandle_.get(), CURLOPT_UPLOAD, 0L);
    const CURLcode result = performProbeCommands(commandList(kind, first, sendOpts), false);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_UPLOAD, 1L);
    if (result == CURLE_OK) {
        if (auto t = task()) t->setTaskProgress(1.0);
        postRecord(CFTPWrapperInterface::kTransferProgress, false);
    }
    return result;
}

std::string CFTPProgressConfig::storedName(const CFTPTask& task) {
    const std::string name = task.remoteFileName().value_or("");
    if (!task.checkTaskMode(CTaskObject::kModeUpload)) return name;
    const auto parts = CTaskObject::relativePathParts(name);
    return parts ? parts->back() : name;
}

bool CFTPProgressConfig::uploadNamesUsable() const {
    auto t = task();
    if (!t) return false;
    if (t->stringTaskFilePathWithName() && CTaskObject::relativePathParts(t->remoteFileName().value_or(""))) return true;
    std::fprintf(stderr, "quillmere: an upload was refused: its name is not a path inside the folders it goes between\n");
    return false;
}

TransferOutcome CFTPProgressConfig::failPerform(CURLcode result) {
    if (uploadCutShort_) {
        auto t = task();
        const off_t sent = fileStream_ ? ftello(fileStream_.get()) : -1;
        std::fprintf(stderr,
                     "quillmere: upload of %s failed: the file became shorter while it was sent (%lld of %llu bytes "
                     "read); the transfer was broken off\n",
                     platform::TextUtils::shownText(t ? t->remoteFileName().value_or("") : "").c_str(),
                     static_cast<long long>(sent),
                     static_cast<unsigned long long>(t ? t->totalSize() : 0));
        setTaskErrorCode(TaskErrorCode::kUploadFileCutShort);
        return TransferOutcome::failed;
    }
    if (folderCheckFailed_) {
        auto t = task();
        std::fprintf(stderr, "quillmere: upload of %s failed: the folder %s could not be created on the server\n",
                     platform::TextUtils::shownText(t ? t->remoteFileName().value_or("") : "").c_str(),
                     platform::TextUtils::shownText(folderCheck_.substr(4)).c_str());
    }
    if (!stalled_) setCurlErrorCode(result);
    auto t = task();
    return t && t->checkTaskStatu(CTaskObject::kStatuCancelRequested) ? TransferOutcome::cancelled
                                                                           : TransferOutcome::failed;
}

TransferOutcome CFTPProgressConfig::runTransfer(Kind kind) {
    const TransferOutcome answer = transferSteps(kind);
    // Whatever the way out, the local file and the connection end here,
    // before the connector reports the end.
    closeFileStream();
    closeHandle();
    return answer;
}

TransferOutcome CFTPProgressConfig::transferSteps(Kind kind) {
    auto t = task();
    if (!t) return TransferOutcome::failed;
    const bool upload = kind == Kind::upload || kind == Kind::resumedUpload;
    if (upload && !uploadNamesUsable()) {
        setTaskErrorCode(TaskErrorCode::kOther);
        return TransferOutcome::failed;
    }
    if (!openSession() || !openLocalSide(kind, false)) return TransferOutcome::failed;

    const Probe probe = runProbe({"SYST", "FEAT"}, false);
    if (probe == Probe::failed) return TransferOutcome::failed;
    isSendOpt_ = true;
    const bool sendOpts = probe == Probe::succeeded && isSupportUTF8_;

    // Options of the transfer perform; they stay for the following files.
    curl_easy_setopt(curlHandle_.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_XFERINFOFUNCTION, &CFTPProgressConfig::ftpTransferProgressCallback);
    if (upload) {
        curl_easy_setopt(curlHandle_.get(), CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curlHandle_.get(), CURLOPT_READDATA, this);
        curl_easy_setopt(curlHandle_.get(), CURLOPT_READFUNCTION, &CFTPProgressConfig::ftpTransferReadCallback);
        // libcurl moves the source to the remote size itself when it can
        // seek; without this it would read past that many bytes a second time.
        curl_easy_setopt(curlHandle_.get(), CURLOPT_SEEKDATA, this);
        curl_easy_setopt(curlHandle_.get(), CURLOPT_SEEKFUNCTION, &CFTPProgressConfig::ftpTransferSeekCallback);
        if (kind == Kind::upload) {
            curl_easy_setopt(curlHandle_.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t->totalSize()));
        } else {
            curl_easy_setopt(curlHandle_.get(), CURLOPT_APPEND, 1L);
            curl_easy_setopt(curlHandle_.get(), CURLOPT_RESUME_FROM, -1L);
        }
    } else {
        curl_easy_setopt(curlHandle_.get(), CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curlHandle_.get(), CURLOPT_WRITEFUNCTION, &CFTPProgressConfig::ftpTransferWriteCallback);
        if (kind == Kind::resumedDownload)
            curl_easy_setopt(curlHandle_.get(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(t->resumeOffsetSize()));
    }

    bool first = true;
    for (;;) {
        const std::string name = t->remoteFileName().value_or("");
        if (name.empty() || !isSafeCommandArgument(name) ||
            !isSafeCommandArgument(t->remoteFilePath().value_or(""))) {
            setTaskErrorCode(TaskErrorCode::kOther);
            return TransferOutcome::failed;
        }
        if (!(upload && sendsFolder_) && !setupURLWithPath(escapedURLPath(storedName(*t))))
            return TransferOutcome::failed;
        transferCommandSent_ = uploadBodyRead_ = fileConfirmed_ = false;
        const CURLcode result = upload && sendsFolder_ ? makeUploadedFolder(kind, first, sendOpts)
                                                       : performFile(kind, first, sendOpts);
        if (result != CURLE_OK) return failPerform(result);
        closeFileStream();
        if (!replaceNextTask()) break;
        // A stop that came while the file was finishing: the chain has been
        // handed over past it (its part record names the next file), and
        // ends there, the next file not started.
        if (t->checkTaskStatu(CTaskObject::kStatuCancelRequested)) return TransferOutcome::cancelled;
        first = false;
        if (upload && !uploadNamesUsable()) {
            setTaskErrorCode(TaskErrorCode::kOther);
            return TransferOutcome::failed;
        }
        if (!openLocalSide(kind, true)) return TransferOutcome::failed;
        if (kind == Kind::resumedUpload) {
            // The following files of a resumed chain never started: each is
            // sent whole, as a fresh upload, never appended to a file of its
            // name that the server may hold.
            kind = Kind::upload;
            curl_easy_setopt(curlHandle_.get(), CURLOPT_APPEND, 0L);
            curl_easy_setopt(curlHandle_.get(), CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
        }
        if (kind == Kind::upload) {
            curl_easy_setopt(curlHandle_.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t->totalSize()));
        } else if (kind == Kind::resumedDownload) {
            curl_easy_setopt(curlHandle_.get(), CURLOPT_RESUME_FROM_LARGE, curl_off_t{0});
        }
    }
    closeHandle();
    if (handOverFailed_) return TransferOutcome::failed;
    // The last (or only) file: a download that cannot be moved out of the
    // cache is a failure, and the file stays there for a later try.
    return clearupCurrentTask() ? TransferOutcome::done : TransferOutcome::failed;
}

bool CFTPProgressConfig::clearupCurrentTask(bool handOver) {
    auto t = task();
    if (!t) return false;
    if (t->checkTaskMode(CTaskObject::kModeDownload)) {
        if (!t->moveCacheToTargetPath()) return false;
    } else {
        t->cleanupTempFile();
    }
    if (!handOver) t->deleteSavedFile();
    return true;
}

bool CFTPProgressConfig::replaceNextTask() {
    auto t = task();
    if (!t) return false;
    auto next = t->nextTask();
    if (!next) return false;
    if (!clearupCurrentTask(true)) {
        // The next file would be written over the unmoved one: stop here.
        handOverFailed_ = true;
        return false;
    }
    postRecord(CFTPWrapperInterface::kTransferFinished, true);

    t->takeOverPart(*next);

    postRecord(CFTPWrapperInterface::kTransferStarted, false);
    return true;
}

void CFTPProgressConfig::postRecord(int64_t type, bool wait) {
    if (auto t = task()) sendReport(type, t, wait);
}

void CFTPProgressConfig::sendReport(int64_t type, const std::shared_ptr<CFTPTask>& task, bool wait) {
    auto wrapper = ftpWrapper_.lock();
    if (!wrapper) return;
    task->setErrorCode(TaskErrorCode::kNone);
    wrapper->postInterface(std::make_shared<CFTPWrapperInterface>(type, task), wait);
}

size_t CFTPProgressConfig::ftpTransferWriteCallback(char* data, size_t size, size_t count, void* userp) {
    auto* self = static_cast<CFTPProgressConfig*>(userp);
    const size_t bytes = size * count;
    if (!self->fileStream_ || std::ferror(self->fileStream_.get())) return bytes == 0 ? 1 : 0;
    self->startTaskTime_ = nowSeconds();
    const size_t written = size ? std::fwrite(data, size, count, self->fileStream_.get()) : 0;
    return size * written;
}

size_t CFTPProgressConfig::ftpTransferReadCallback(char* buffer, size_t size, size_t count, void* userp) {
    auto* self = static_cast<CFTPProgressConfig*>(userp);
    if (!self->fileStream_ || std::ferror(self->fileStream_.get())) return CURL_READFUNC_ABORT;
    self->startTaskTime_ = nowSeconds();
    const size_t read = size ? std::fread(buffer, size, count, self->fileStream_.get()) : 0;
    if (read == 0 && std::ferror(self->fileStream_.get())) return CURL_READFUNC_ABORT;
    if (read == 0 && size * count > 0 && self->uploadCutShort()) return CURL_READFUNC_ABORT;
    if (self->reachedEndOfUpload()) {
        self->uploadBodyRead_ = true;
        if (read != 0) self->lastUploadChunkRead();
    }
    return size * read;
}

bool CFTPProgressConfig::uploadCutShort() {
    if (reachedEndOfUpload()) return false;
    // The file ends before the size it had when the upload began: ending the
    // body here would store the part as if it were the file. The transfer is
    // broken off instead; what arrived stays for the resume rules.
    uploadCutShort_ = true;
    resetNewestConnection();
    return true;
}

bool CFTPProgressConfig::reachedEndOfUpload() const {
    auto t = task();
    const off_t position = ftello(fileStream_.get());
    return t && position >= 0 && static_cast<uint64_t>(position) >= t->totalSize();
}

int CFTPProgressConfig::ftpTransferSeekCallback(void* userp, curl_off_t offset, int origin) {
    auto* self = static_cast<CFTPProgressConfig*>(userp);
    if (!self->fileStream_) return CURL_SEEKFUNC_FAIL;
    return fseeko(self->fileStream_.get(), static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int CFTPProgressConfig::ftpTransferProgressCallback(void* userp, curl_off_t dltotal, curl_off_t dlnow,
                                                    curl_off_t ultotal, curl_off_t ulnow) {
    auto* self = static_cast<CFTPProgressConfig*>(userp);
    auto t = self->task();
    if (!t) return 1;
    if (t->checkTaskStatu(CTaskObject::kStatuCancelRequested) && self->stopBreaksPerformOff()) return 1;
    // Quitting: the perform ends as failed and the cache keeps its part.
    if (quitRequested()) return 1;
    const uint64_t now = nowSeconds();
    if (self->startTaskTime_ == 0) {
        self->startTaskTime_ = now;
    } else if (now > self->startTaskTime_ && now - self->startTaskTime_ > stallSeconds()) {
        self->stalled_ = true;
        t->setErrorCode(TaskErrorCode::kTimeout);
        t->didFailed();
        return 1;
    }
    const bool resumed = t->checkTaskMode(CTaskObject::kModeResume);
    auto report = [&](curl_off_t total, curl_off_t done) {
        // Until bytes move, a resumed transfer keeps the progress it had: the
        // server's size of an upload is not known yet.
        if (resumed && done <= 0) return;
        const uint64_t offset = resumed ? t->resumeOffsetSize() : 0;
        const uint64_t current = offset + static_cast<uint64_t>(done < 0 ? 0 : done);
        t->setCurrentSize(current);
        // Without a size from the listing or the server, libcurl's total
        // stands in, so the fraction is always a finite number.
        uint64_t whole = t->totalSize();
        if (whole == 0) whole = offset + static_cast<uint64_t>(total < 0 ? 0 : total);
        const double fraction = whole ? static_cast<double>(current) / static_cast<double>(whole) : 0.0;
        t->setTaskProgress(std::isfinite(fraction) ? fraction : 0.0);
        self->postRecord(CFTPWrapperInterface::kTransferProgress, false);
    };
    // Without libcurl's size question its total stays 0: the task's own
    // size decides instead.
    const bool downloadSized = dltotal != 0 || (self->sizeQuestionSkipped_ && t->totalSize() != 0);
    if (downloadSized && t->checkTaskMode(CTaskObject::kModeDownload)) report(dltotal, dlnow);
    // A resumed upload gives libcurl no size (it appends from the server's
    // size on): the local file's size, known to the task, stands in.
    const bool uploadSized = ultotal != 0 || t->totalSize() != 0;
    if (uploadSized && t->checkTaskMode(CTaskObject::kModeUpload)) report(ultotal, ulnow);
    return 0;
}

void CFTPProgressConfig::readCommandLine(const char* word, const char* line) {
    CFTPConfig::readCommandLine(word, line);
    const size_t n = folderCheck_.size();
    folderCheckSent_ = n > 0 && std::strncmp(line, folderCheck_.c_str(), n) == 0 &&
                       (line[n] == '\0' || line[n] == '\r' || line[n] == '\n');
    if (std::strcmp(word, "STOR") == 0 || std::strcmp(word, "APPE") == 0 || std::strcmp(word, "RETR") == 0) {
        transferCommandSent_ = true;
    } else if (std::strcmp(word, "SIZE") == 0) {
        isSize_ = true;
    } else if (std::strcmp(word, "REST") == 0) {
        const char* rest = line + std::strlen(word);
        while (*rest == ' ') ++rest;
        nRestSize_ = leadingNumber(rest);
        isRest_ = true;
    }
}

void CFTPProgressConfig::readReplyLine(const std::string& code, const char* text, const char* line) {
    CFTPConfig::readReplyLine(code, text, line);
    if (folderCheckSent_) {
        folderCheckFailed_ = code.empty() || (code[0] != '1' && code[0] != '2' && code[0] != '3');
        folderCheckSent_ = false;
    }
    if (transferCommandSent_ && (code == "226" || code == "250")) fileConfirmed_ = true;
    auto t = task();
    if (isRest_) {
        if (code == "350" && t) {
            t->setResumeOffsetSize(static_cast<uint64_t>(nRestSize_));
            nRestSize_ = 0;
        }
        isRest_ = false;
    }
    if (isSize_) {
        // Only a 213 reply carries a size; an error text never does.
        const int64_t size = code == "213" ? leadingNumber(text) : 0;
        if (size > 0 && t) {
            if (t->checkTaskMode(CTaskObject::kModeDownload)) {
                t->setTotalSize(static_cast<uint64_t>(size));
            } else if (t->checkTaskMode(CTaskObject::kModeUpload)) {
                t->setResumeOffsetSize(static_cast<uint64_t>(size));
                seekFileStream();
            }
        }
        isSize_ = false;
    }
}
