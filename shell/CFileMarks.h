#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CFileObject;

// The marks of listed file records (their marked flag), as the local browser
// and the remote file table keep them: toggling one row, Select All, clearing,
// counting and collecting the marked records. What a browser redraws after a
// change stays with the browser. Main thread only.
class CFileMarks {
public:
    using FileList = std::vector<std::shared_ptr<CFileObject>>;

    // Toggles the record's mark; a folder is marked only in edit mode. When
    // markClearsHighlight, marking also clears the record's highlight.
    // Whether the mark changed.
    static bool toggle(CFileObject& file, bool editing, bool markClearsHighlight);
    // Select All: while any record is marked every mark goes, else every
    // record is marked and loses its highlight. Whether any was marked before.
    static bool toggleAll(const FileList& files);
    static void clear(const FileList& files);
    // The marked records in list order.
    static FileList marked(const FileList& files);
    // How many are marked; anyFolder, when given, tells whether a folder is.
    static int64_t count(const FileList& files, bool* anyFolder = nullptr);
};
