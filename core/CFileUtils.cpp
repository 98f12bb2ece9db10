#include "core/CFileUtils.h"

#include "core/CFileObject.h"
#include "core/ShellHooks.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"

#include <sys/stat.h>

#include <cstdio>

using platform::FileManager;
using platform::TextUtils;

std::vector<std::shared_ptr<CFileObject>> CFileUtils::getAllFilesUnder(const std::string& folder) {
    std::vector<std::shared_ptr<CFileObject>> records;
    auto subpaths = FileManager::subpathsOfDirectory(folder);
    if (!subpaths) return records;
    const std::string parent = TextUtils::deletingLastPathComponent(folder);
    const std::string folderName = TextUtils::lastPathComponent(folder);
    for (const auto& relative : *subpaths) {
        auto attributes = FileManager::attributesOfItem(TextUtils::pathByAppendingComponent(folder, relative));
        if (!attributes || attributes->type != platform::FileType::regular) continue;
        auto record = std::make_shared<CFileObject>();
        record->setStringFilePath(parent);
        record->setStringFileName(TextUtils::pathByAppendingComponent(folderName, relative));
        record->addFileFlag(CFileObject::kFlagFile);
        record->setFileSize(static_cast<int64_t>(attributes->size));
        records.push_back(std::move(record));
    }
    return records;
}

void CFileUtils::clearTmpDirectory() {
    const std::string tmp = platform::Container::tmpPath();
    auto names = FileManager::contentsOfDirectory(tmp);
    if (!names) return;
    for (const auto& name : *names) FileManager::removeItem(TextUtils::pathByAppendingComponent(tmp, name));
}

std::optional<std::string> CFileUtils::copyFileToTmp(const std::string& path) {
    const std::string target =
        TextUtils::pathByAppendingComponent(platform::Container::tmpPath(), TextUtils::lastPathComponent(path));
    if (platform::Container::leadsOutside(path)) return std::nullopt;
    // A file that already is the copy in tmp/ must not be removed first.
    struct stat source {}, existing {};
    if (::stat(path.c_str(), &source) != 0) return std::nullopt;
    if (::lstat(target.c_str(), &existing) == 0) {
        if (source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) return target;
        if (!FileManager::removeItem(target)) return std::nullopt;
    }
    if (!FileManager::copyItem(path, target)) return std::nullopt;
    return target;
}

bool CFileUtils::refuseLinkLeadingOutside(const std::string& path) {
    if (!platform::Container::leadsOutside(path)) return false;
    reportLinkLeadingOutside(path);
    return true;
}

void CFileUtils::reportLinkLeadingOutside(const std::string& path) {
    const std::string name = TextUtils::lastPathComponent(path);
    std::fputs("quillmere: a link leading outside the container was left alone\n", stderr);
    const auto& bundle = platform::Bundle::mainBundle();
    ShellHooks::registerInformingAlert(
        bundle.localizedString("Alert_Title_Error_Key"),
        platform::Bundle::format(bundle.localizedString("Alert_Message_LinkLeadsOutside_Key"), name),
        bundle.localizedString("Alert_Button_OK_Key"), "LinkLeadsOutside");
}
