/*
 * Lists one remote folder through libcurl and turns the reply into file records. ftpList probes
 * the server, then sends the folder commands and LIST; readDataIn cuts the arriving bytes into
 * lines, parseLine reads each one, and addFiles appends the accepted entries to fileArray_. Flags
 * shared between these steps decide which bytes count and whether the listing has outgrown its
 * limit.
 */
#include "transfer/CFTPListConfig.h"

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/services/TextUtils.h"

#include <cstring>

namespace {
// Seconds a listing perform may take.
constexpr long kListTimeout = 10;
}  // namespace

void CFTPListConfig::setupOpt(char* errorBuffer) {
    CFTPConfig::setupOpt(errorBuffer);
    if (!curlHandle_) return;
    // Set after the base options, because a later curl_easy_setopt replaces an earlier value.
    curl_easy_setopt(curlHandle_.get(), CURLOPT_TIMEOUT, kListTimeout);
    curl_easy_setopt(curlHandle_.get(), CURLOPT_FTP_USE_EPSV, 0L);
}

int CFTPListConfig::ftpList() {
    if (!task()) return -1;
    // The setting is read once per listing (writing "NO" when absent).
    showHidden_ = Utils::switchValueForKey(Utils::kShowHiddenFileKey);
    auto exchange = [&] {
        if (!openSession()) return -1;
        const Probe probe = runProbe({"SYST", "FEAT", "TYPE I", "PASV"}, false);
        if (probe == Probe::failed) return -1;
        // readDataIn drops everything until this flag is set, which keeps the probe's data out of
        // the listing. The line state is reset before the transfer starts.
        isSendOpt_ = true;
        pending_.clear();
        pendingOverlong_ = false;
        tooMany_ = false;

        std::vector<std::string> commands;
        if (probe == Probe::succeeded && isSupportUTF8_) commands.push_back(kUTF8OptionCommand);
        for (auto& c : folderCommands(listPath_)) commands.push_back(std::move(c));
        // needListOpt_ comes from the greeting seen by readReplyLine, so the command is chosen
        // only after the probe.
        const char* listCommand = needListOpt_ && showHidden_ ? "LIST -a" : "LIST";
        curl_easy_setopt(curlHandle_.get(), CURLOPT_CUSTOMREQUEST, listCommand);

        const CURLcode result = performWithCommands(commands, false);
        // Tested before the curl result, so an oversized listing reports its own code and leaves
        // an empty array, not a partial one.
        if (tooMany_) {
            if (fileArray_) fileArray_->clear();
            setTaskErrorCode(TaskErrorCode::kList);
            return -1;
        }
        if (result != CURLE_OK) {
            setCurlErrorCode(result);
            return -1;
        }
        // The last line may lack its CRLF. It is parsed only after a successful transfer, so a
        // line cut off by a broken one is not taken as an entry.
        flushPendingLine();
        return 0;
    };
    const int answer = exchange();
    closeHandle();
    return answer;
}

void CFTPListConfig::readReplyLine(const std::string& code, const char* text, const char* line) {
    if (code == "220") {
        strWelcome_ = text;
        if (strWelcome_.find("tnftpd") != std::string::npos) needListOpt_ = true;
    }
    CFTPConfig::readReplyLine(code, text, line);
}

// Blocks may split a line anywhere: "ab\r" stays pending, and a following "\ncd\r\n" then yields
// "ab" and "cd".
void CFTPListConfig::readDataIn(const char* data, size_t size) {
    if (!isSendOpt_ || size == 0 || tooMany_) return;
    pending_.append(data, size);
    size_t start = 0;
    for (;;) {
        const size_t end = pending_.find("\r\n", start);
        if (end == std::string::npos) break;
        // The first line end after an overlong line closes that line, so its tail is skipped and
        // parsing resumes with the next.
        if (!pendingOverlong_) parseLine(pending_.data() + start, end - start);
        pendingOverlong_ = false;
        start = end + 2;
    }
    pending_.erase(0, start);
    // A line already too long to keep is dropped until its end arrives; a
    // trailing CR is kept in case its LF starts the next block.
    if (pending_.size() > kMaxLineLength + 1) {
        // The extra byte in the limit leaves room for a line of exactly kMaxLineLength plus its
        // CR.
        pendingOverlong_ = true;
        const bool cr = pending_.back() == '\r';
        pending_.assign(cr ? "\r" : "");
    }
}

void CFTPListConfig::flushPendingLine() {
    if (!pendingOverlong_ && !pending_.empty()) parseLine(pending_.data(), pending_.size());
    pending_.clear();
    pendingOverlong_ = false;
}

void CFTPListConfig::parseLine(const char* line, size_t length) {
    if (length > kMaxLineLength) return;
    // The line ends at its first NUL, as a C text would.
    const void* nul = std::memchr(line, '\0', length);
    if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - line);
    parse_handle handle;
    if (parseListLine(handle, line, static_cast<int32_t>(length)) == 1) addFiles(handle);
}

void CFTPListConfig::addFiles(const parse_handle& handle) {
    // A name too long to keep whole is skipped rather than cut, so no later
    // command acts on another file.
    if (!listNameFits(handle) || !handle.entryName) return;
    const std::string name(handle.entryName, static_cast<size_t>(handle.entryNameLength));
    if (!showHidden_) {
        if (name[0] == '.' || handle.isHidden == 1) return;
    } else if (name == "." || name == "..") {
        return;
    }
    if (!platform::TextUtils::isValidUTF8(name)) return;
    // A listing of exactly maxListEntries() passes; the next accepted entry sets tooMany_, which
    // makes readDataIn ignore further data.
    if (fileArray_ && fileArray_->size() >= maxListEntries()) {
        tooMany_ = true;
        return;
    }

    auto record = std::make_shared<CFileObject>();
    record->setStringFileName(name);
    record->setStringFilePath(listPath_);
    record->setFileSize(handle.entrySize);
    record->setModifyTimeWithGMT(handle.entryTime);
    // An entry marked as both enterable and fetchable is recorded as a file.
    const bool folder = handle.canEnter == 1 && handle.canFetch == 0;
    record->setFileFlag(folder ? CFileObject::kFlagFolder : CFileObject::kFlagFile);
    record->addFileFlag(CFileObject::kFlagRemoteListing);
    if (fileArray_) fileArray_->push_back(std::move(record));
}
