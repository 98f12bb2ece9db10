#pragma once
#include "platform/services/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

enum class FileType { regular, directory, symbolicLink, other };

// How a name that is taken is numbered: the name itself is tried first, then
// its numbered forms from `firstNumber` on, the number placed before the
// extension ("report 2.pdf" with a blank, "report(2).pdf" in parentheses).
struct NameClashNumbering {
    enum class Style { blank, parentheses };
    Style style = Style::blank;
    int firstNumber = 2;
    // The numbered form writes the extension in lower case ("Report(1).pdf").
    bool lowerCaseExtension = false;
};

struct FileAttributes {
    FileType type = FileType::other;
    uint64_t size = 0;
    Date modificationDate;
    uint32_t permissions = 0;  // the mode bits (07777)
};

// File operations on local paths. Every operation answers success or failure;
// on failure the optional `error` receives the reason (an errno value).
// Copy and move never replace an existing target: they fail with EEXIST and
// leave both items as they were.
class FileManager {
public:
    // True when something exists at the path (links are followed, so a
    // dangling link answers false). `isDirectory` receives whether it is a folder.
    static bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr);
    static bool isDirectory(const std::string& path);

    // Makes the folder; with intermediates also its missing parents, and an
    // existing folder then counts as success.
    static bool createDirectory(const std::string& path, bool withIntermediateDirectories = true,
                                std::error_code* error = nullptr);

    // The names in a folder (no "." or ".."), sorted by name. Without hidden
    // entries, names beginning with "." are left out. Absent when the folder
    // cannot be read.
    static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                                       bool includeHidden = true,
                                                                       std::error_code* error = nullptr);

    // Every entry below a folder at every depth, hidden ones included, as
    // paths relative to it ("a", "a/b.txt"), a folder before its contents.
    // Links to folders are listed but not entered.
    static std::optional<std::vector<std::string>> subpathsOfDirectory(const std::string& path,
                                                                       std::error_code* error = nullptr);

    // Size in bytes of the regular file at the path, links followed;
    // nothing when there is no such file.
    static std::optional<uint64_t> fileSize(const std::string& path, std::error_code* error = nullptr);

    // Attributes of the item itself (a link is reported as a link).
    static std::optional<FileAttributes> attributesOfItem(const std::string& path,
                                                          std::error_code* error = nullptr);

    // Copies a file, a link (as a link) or a folder with everything in it.
    // Fails with EEXIST when the target exists; a partial copy is removed.
    static bool copyItem(const std::string& source, const std::string& target,
                         std::error_code* error = nullptr);

    // Moves an item; fails with EEXIST when the target exists. Across file
    // systems the item is copied and the source then removed; when that
    // removal fails the copy is kept and the failure reported.
    static bool moveItem(const std::string& source, const std::string& target,
                         std::error_code* error = nullptr);

    // Removes a file, a link or a folder with everything in it. Links are
    // removed as links: what they point to is never touched.
    static bool removeItem(const std::string& path, std::error_code* error = nullptr);

    // How much of an atomic write reaches the disk before it returns.
    enum class Flush {
        // The file and then its folder: the rename is durable.
        fileAndFolder,
        // The file only; the caller calls syncDirectory once after the last
        // of many renames into one folder.
        file,
        // Neither: the file is whole at its path for every reader and
        // survives the process being killed, but not the machine stopping;
        // the caller makes it durable later with syncFile and syncDirectory.
        none,
    };
    // Replaces the whole file at once: writes a temporary file in the same
    // folder, flushes it to disk and renames it over the target. The file gets
    // the given mode. The folder is then flushed too, making the rename
    // durable; a caller writing many files may flush less (see Flush).
    static bool writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                uint32_t mode = 0644, std::error_code* error = nullptr,
                                Flush flush = Flush::fileAndFolder);
    // Flushes a folder's entries (renames, new and removed names) to disk.
    static bool syncDirectory(const std::string& path, std::error_code* error = nullptr);
    // Flushes a file's contents to disk.
    static bool syncFile(const std::string& path, std::error_code* error = nullptr);
    // Flushes everything written to the file system holding the path (files
    // and folders): one wait on the disk for many files written unflushed,
    // where a flush of each would wait once per file.
    static bool syncFileSystem(const std::string& path, std::error_code* error = nullptr);
    // The flushes this process has asked for so far: of single files (an
    // atomic write's, syncFile's, a copy's), of folders, of file systems.
    struct FlushCounts {
        uint64_t files = 0;
        uint64_t folders = 0;
        uint64_t fileSystems = 0;
    };
    static FlushCounts flushCounts();
    static bool writeAtomically(const std::string& path, std::string_view text,
                                uint32_t mode = 0644, std::error_code* error = nullptr);

    // Replaces nothing: as writeAtomically, but the final rename fails with
    // EEXIST when something is at the path already, and the temporary file is
    // removed. Nobody ever sees a part of the file at the path.
    static bool createFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                     uint32_t mode = 0644, std::error_code* error = nullptr);

    static std::optional<std::vector<uint8_t>> readFile(const std::string& path,
                                                        std::error_code* error = nullptr);
    // Reads a regular file of at most maxBytes: a larger file (or one that
    // grows past it while read) fails with EFBIG, and anything that is not a
    // regular file (a folder, a pipe, a device) with EINVAL, before any read.
    static std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes,
                                                        std::error_code* error = nullptr);
    // The first bytes of a regular file, at most maxBytes of them (fewer
    // when the file is shorter); anything that is not a regular file fails
    // with EINVAL before any read.
    static std::optional<std::vector<uint8_t>> readFileHead(const std::string& path, size_t maxBytes,
                                                            std::error_code* error = nullptr);
    // The same for a file of the container: the file as opened must lie
    // inside it, else EACCES (a link leading out, even one swapped in for the
    // file a moment before).
    static std::optional<std::vector<uint8_t>> readContainedFileHead(const std::string& path, size_t maxBytes,
                                                                     std::error_code* error = nullptr);
    static std::optional<std::string> readTextFile(const std::string& path,
                                                   std::error_code* error = nullptr);

    // ---- Inside an open folder (the descriptor of an OwnedFolder): `name`
    // is one entry of that folder (no "/", not "." or ".."; else EINVAL) and
    // is never followed when it is a link, so nothing reaches outside the
    // folder whatever is planted in it or in its place.

    // The names in the folder, as contentsOfDirectory answers them.
    static std::optional<std::vector<std::string>> contentsOfDirectoryAt(int folderFd, bool includeHidden = true,
                                                                         std::error_code* error = nullptr);
    // Attributes of the entry itself (a link is reported as a link).
    static std::optional<FileAttributes> attributesOfItemAt(int folderFd, const std::string& name,
                                                            std::error_code* error = nullptr);
    // Removes the entry: a link as a link, a folder with everything in it.
    static bool removeItemAt(int folderFd, const std::string& name, std::error_code* error = nullptr);
    // Empties the folder, links removed as links.
    static bool removeContentsAt(int folderFd, std::error_code* error = nullptr);
    // As writeAtomically (with `replace`) or createFileAtomically (without),
    // the temporary file made in the same folder.
    static bool writeAtomicallyAt(int folderFd, const std::string& name, const std::vector<uint8_t>& bytes,
                                  uint32_t mode = 0644, std::error_code* error = nullptr,
                                  Flush flush = Flush::fileAndFolder, bool replace = true);
    // As readFile with a bound: a regular file only, a link refused (ELOOP).
    static std::optional<std::vector<uint8_t>> readFileAt(int folderFd, const std::string& name, size_t maxBytes,
                                                          std::error_code* error = nullptr);
    // As copyItem, the copy made as the entry `name` of the folder (EEXIST
    // when something has the name); the source is reached by its path.
    static bool copyItemAt(const std::string& source, int folderFd, const std::string& name,
                           std::error_code* error = nullptr);
    // Renames the entry into the other folder (or the same); never replaces
    // anything (EEXIST).
    static bool moveItemAt(int fromFolderFd, const std::string& name, int toFolderFd, const std::string& toName,
                           std::error_code* error = nullptr);
    // Flushes the entry's contents, and the folder's entries.
    static bool syncFileAt(int folderFd, const std::string& name, std::error_code* error = nullptr);
    static bool syncDirectoryAt(int folderFd, std::error_code* error = nullptr);
    // Whether the name is a single entry of a folder.
    static bool isPlainEntryName(std::string_view name);

    // Sets the mode bits (07777) of the item; a link is followed.
    static bool setPermissions(const std::string& path, uint32_t mode, std::error_code* error = nullptr);

    // Bytes available to the user on the file system holding the path.
    static std::optional<uint64_t> freeSpaceOfFileSystem(const std::string& path,
                                                         std::error_code* error = nullptr);

    // Numbered forms tried before a name counts as unavailable.
    static constexpr int kMaxClashNumbers = 10000;
    // Finished downloads and the trash: "name 2.ext", "name 3.ext", ...
    static constexpr NameClashNumbering kBlankNumbering{NameClashNumbering::Style::blank, 2};
    // Key imports: "name(1).ext", "name(2).ext", ...
    static constexpr NameClashNumbering kKeyImportNumbering{NameClashNumbering::Style::parentheses, 1};
    // Files imported from the cloud picker: "name(2).ext", "name(3).ext", ...
    static constexpr NameClashNumbering kImportNumbering{NameClashNumbering::Style::parentheses, 2};
    // Moves in the local browser: "name(1).ext", "name(2).ext", ..., the
    // extension lowered ("Report.PDF" gives "Report(1).pdf").
    static constexpr NameClashNumbering kMoveNumbering{NameClashNumbering::Style::parentheses, 1, true};

    // The name with a clash number; a name without extension (or one whose
    // only "." starts it) gets the number at its end.
    static std::string numberedName(std::string_view name, NameClashNumbering numbering, int number);
    // The path itself or the first of its numbered forms at which nothing
    // exists (a dangling link counts as taken). Absent when all are taken.
    static std::optional<std::string> freePathForPath(const std::string& path, NameClashNumbering numbering);
    // Moves the item into the folder under the name or, when that is taken,
    // under its first free numbered form; never replaces anything, and a name
    // made meanwhile by someone else is passed over. `usedName` receives the
    // name of the last try: where the item went on success, the free name
    // that could not be used on failure.
    static bool moveItemToFreeName(const std::string& source, const std::string& folder, const std::string& name,
                                   NameClashNumbering numbering, std::string* usedName = nullptr,
                                   std::error_code* error = nullptr);
    // Copies the regular file `name` of one folder to `toName` in the other
    // (or the same), made anew with `mode` (EEXIST when something has the
    // name); neither is followed when it is a link.
    static bool copyFileAt(int fromFolderFd, const std::string& name, int toFolderFd, const std::string& toName,
                           uint32_t mode = 0600, std::error_code* error = nullptr);
    // As moveItemToFreeName, the entry `source` of one folder moved into the
    // other (or the same), both given as descriptors; no link followed.
    static bool moveItemToFreeNameAt(int fromFolderFd, const std::string& source, int toFolderFd,
                                     const std::string& name, NameClashNumbering numbering,
                                     std::string* usedName = nullptr, std::error_code* error = nullptr);

    // The trash: Documents/.Trash of the current container.
    static std::string trashPath();
    // Moves the item into the trash under its own name, or under "name 2.ext",
    // "name 3.ext", ... when that name is taken there. `resultingPath`
    // receives where it went.
    static bool trashItem(const std::string& path, std::string* resultingPath = nullptr,
                          std::error_code* error = nullptr);

private:
    static std::optional<std::vector<uint8_t>> readHead(const std::string& path, size_t maxBytes, bool contained,
                                                        std::error_code* error);
};

}  // namespace platform
