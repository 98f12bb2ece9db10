/*
 * Turns a folder into file records, copies files into the container's tmp/ folder and singles out
 * paths that lead outside the container. The verdict on such a path comes from
 * Container::leadsOutside: copyFileToTmp answers it with an absent result,
 * refuseLinkLeadingOutside with an alert, and linksLeadingOutside with one mark per path and no
 * report. Nothing is remembered here between calls; the threads of linksLeadingOutside share only
 * data that is local to the call.
 */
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unordered_map>

using platform::FileManager;
using platform::TextUtils;

std::vector<std::shared_ptr<CFileObject>> CFileUtils::getAllFilesUnder(const std::string& folder) {
    std::vector<std::shared_ptr<CFileObject>> records;
    auto subpaths = FileManager::subpathsOfDirectory(folder);
    if (!subpaths) return records;
    // The path is split so that joining folder and name gives the full path again: for
    // "/data/Photos" and "2019/a.jpg" the record gets "/data" and "Photos/2019/a.jpg".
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
    // Asked before stat, which follows links and would otherwise look at a target outside.
    if (platform::Container::leadsOutside(path)) return std::nullopt;
    // A file that already is the copy in tmp/ must not be removed first.
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0) return std::nullopt;
    // The copy is made through tmp/'s descriptor: a link put in tmp/'s place
    // is never followed.
    const auto fd = tmp->descriptor();
    if (!fd) return std::nullopt;
    struct stat existing {};
    // Looks at the entry itself: a link of that name in tmp/ is replaced by a real copy, even when
    // it points at the source.
    if (::fstatat(fd->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (source.st_dev == existing.st_dev && source.st_ino == existing.st_ino) return target;
        if (!FileManager::removeItemAt(fd->get(), name)) return std::nullopt;
    }
    if (!FileManager::copyItemAt(path, fd->get(), name)) return std::nullopt;
    return target;
}

bool CFileUtils::refuseLinkLeadingOutside(const std::string& path) {
    if (!platform::Container::leadsOutside(path)) return false;
    reportLinkLeadingOutside(path);
    return true;
}

std::vector<char> CFileUtils::linksLeadingOutside(const std::vector<std::string>& paths) {
    // One char per path, not vector<bool>: threads write neighbouring elements at the same time,
    // and packed bits would share a byte.
    std::vector<char> outside(paths.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // Each thread has its own cache, so it needs no lock; a folder met by several threads is
        // resolved once in each.
        std::unordered_map<std::string, bool> folders;
        // The atomic counter hands each index to one thread only, so no two threads write the same
        // mark.
        for (size_t i = next++; i < paths.size(); i = next++) {
            struct stat st {};
            // Nothing there: no link to refuse.
            if (::lstat(paths[i].c_str(), &st) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                outside[i] = platform::Container::leadsOutside(paths[i]);
                continue;
            }
            const std::string folder = TextUtils::deletingLastPathComponent(paths[i]);
            auto verdict = folders.find(folder);
            if (verdict == folders.end()) verdict = folders.emplace(folder, platform::Container::leadsOutside(folder)).first;
            outside[i] = verdict->second;
        }
    };
    // A few threads for a long list: each look is a system call.
    constexpr size_t kPathsPerThread = 1024;
    // The calling thread is counted: 500 paths give 1 and no helper, 3000 give 2, and 10000 would
    // give 9 but are held to 4.
    const size_t threads = std::clamp<size_t>(paths.size() / kPathsPerThread, 1, 4);
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    // The helpers write into the result through references, so they must be done before it is
    // returned; the joining destructors would run too late for that.
    for (auto& helper : helpers) helper.join();
    return outside;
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
