/*
 * Keeps the marks as flags on the file records themselves, so there is no separate selection that
 * could fall out of step with the list.
 */
#include "shell/CFileMarks.h"

#include <algorithm>

#include "core/CFileObject.h"

bool CFileMarks::toggle(CFileObject& file, bool editing, bool markClearsHighlight) {
    // Outside edit mode a folder's mark cannot be removed either; false tells the caller that
    // nothing changed.
    if (file.checkFileFlag(CFileObject::kFlagFolder) && !editing) return false;
    if (file.checkFileFlag(CFileObject::kFlagSelected)) {
        file.removeFileFlag(CFileObject::kFlagSelected);
    } else {
        file.addFileFlag(CFileObject::kFlagSelected);
        if (markClearsHighlight) file.removeFileFlag(CFileObject::kFlagHighlighted);
    }
    return true;
}

bool CFileMarks::toggleAll(const FileList& files) {
    // Taken before the loop, which changes the very flags it reads. With one of three records
    // marked, the first call unmarks all and returns true; the next finds none, marks all three
    // and returns false.
    const bool any = std::any_of(files.begin(), files.end(),
                                 [](const auto& f) { return f->checkFileFlag(CFileObject::kFlagSelected); });
    for (const auto& file : files) {
        if (any) {
            file->removeFileFlag(CFileObject::kFlagSelected);
        } else {
            file->addFileFlag(CFileObject::kFlagSelected);
            file->removeFileFlag(CFileObject::kFlagHighlighted);
        }
    }
    return any;
}

void CFileMarks::clear(const FileList& files) {
    for (const auto& file : files) file->removeFileFlag(CFileObject::kFlagSelected);
}

CFileMarks::FileList CFileMarks::marked(const FileList& files) {
    FileList out;
    for (const auto& file : files) {
        if (file->checkFileFlag(CFileObject::kFlagSelected)) out.push_back(file);
    }
    return out;
}

int64_t CFileMarks::count(const FileList& files, bool* anyFolder) {
    int64_t n = 0;
    bool folder = false;
    for (const auto& file : files) {
        if (!file->checkFileFlag(CFileObject::kFlagSelected)) continue;
        ++n;
        folder = folder || file->checkFileFlag(CFileObject::kFlagFolder);
    }
    // Written even when nothing is marked, as false, so the caller need not set it beforehand.
    if (anyFolder) *anyFolder = folder;
    return n;
}
