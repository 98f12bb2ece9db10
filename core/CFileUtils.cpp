#include "core/CFileUtils.h"

#include "core/CFileObject.h"
#include "core/ShellHooks.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/TextUtils.h"

#include <fcntl.h>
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

std::shared_ptr<platform::OwnedFolder> CFileUtils::tmpFolder() { return platform::OwnedFolder::named("tmp"); }

void CFileUtils::clearTmpDirectory() { tmpFolder()->removeContents(); }

std::optional<std::string> CFileUtils::copyFileToTmp(const std::string& path) {
    auto tmp = tmpFolder();
    const std::string name = TextUtils::lastPathComponent(path);
    if (!FileManager::isPlainEntryName(name) || !tmp->ready()) return std::nullopt;
    const std::string target = tmp->pathOf(name);
    if (platform::Container::leadsOutside(path)) return std::nullopt;
    // A file that already is the copy in tmp/ must not be removed first.
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0) return std::nullopt;
    if (const auto fd = tmp->descriptor()) {
        struct stat existing {};
        if (::fstatat(fd->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            if (source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) return target;
            if (!FileManager::removeItemAt(fd->get(), name)) return std::nullopt;
        }
    }
    if (!FileManager::copyItem(path, target)) return std::nullopt;
    return target;
}

bool CFileUtils::refuseLinkLeadingOutside(const std::string& path) {
    if (!platform::Container::leadsOutside(path)) return false;
    reportLinkLeadingOutside(path);
    return true;
}

bool CFileUtils::refuseLinkLeadingOutside(const std::string& path,
                                          std::unordered_map<std::string, bool>& foldersOutside) {
    struct stat st {};
    // Nothing there: no link to refuse.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return refuseLinkLeadingOutside(path);
    const std::string folder = TextUtils::deletingLastPathComponent(path);
    auto verdict = foldersOutside.find(folder);
    if (verdict == foldersOutside.end())
        verdict = foldersOutside.emplace(folder, platform::Container::leadsOutside(folder)).first;
    if (!verdict->second) return false;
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
