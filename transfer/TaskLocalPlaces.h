#pragma once
#include "platform/services/OwnedHandle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CTaskObject;

// Where a transfer may take an upload from or put a download, and the one
// place that opens a person's file for a transfer: the places a person
// chooses files in. Anything that writes into the container can plant a
// task file, or swap a file or folder for a link while a task waits, so
// neither a task's local folder nor what stood at its path when the task was
// read is trusted: an upload is taken only from Documents (outside the
// application's own folders kept there), the iCloud folder or the export
// pool the application fills itself, and a download lands only in
// Documents. Each path is reached from the container's root descriptor
// without following a link at any step and without leaving the root (as
// platform::ContainerRoot::openBeneath does): a link on the way (one in
// Documents leading into Library, Documents itself swapped for one) is
// refused whatever it leads to. The connectors take the file through the
// descriptor opened here, never by its path again.
class TaskLocalPlaces {
public:
    // The error code a task read from disk is refused with (TaskErrorCode),
    // 0 when its local file or folder lies where a person chooses files. A
    // part of a chain is checked in the chain's direction; a task of no
    // single direction is refused (kDirectionRefused). A step that is not
    // there yet ends the walk: the open at the moment of use decides then.
    static uint64_t refusal(const CTaskObject& task, uint64_t direction);
    static uint64_t refusal(const CTaskObject& task);
    // Whether the code is one of the refusals of a place or a direction: a
    // task refused so stays refused (it cannot be resumed or reloaded).
    static bool isRefusal(uint64_t code);
    // Why a task was refused with the code, for a line on standard error.
    static const char* reasonOf(uint64_t code);

    // An upload's source, opened for sending.
    struct Source {
        // Opened read-only; a regular file, or a folder (sent as a folder
        // made on the server, without bytes).
        platform::UniqueFd file;
        bool isFolder = false;
        // The file's size at the open: the size sent.
        uint64_t size = 0;
        // A name that leads to the opened file itself, for a library that
        // takes a name ("/proc/self/fd/N"): valid while `file` is open.
        std::string descriptorPath() const;
    };
    // Opens the upload's source at the moment of use, for any task (the
    // person's own too), non-blocking; taken only when the descriptor is a
    // regular file or a folder. Absent otherwise, with `refused` set to the
    // refusal (a TaskErrorCode, said on standard error: the reason goes on
    // the task's row) or to 0 for a file that simply cannot be opened (gone,
    // no access).
    static std::optional<Source> openUploadSource(const CTaskObject& task, uint64_t* refused);
    // Moves a complete download, the entry `cacheName` of the open folder
    // `cacheFolderFd`, into the task's landing folder, opened as an upload's
    // source is, under its name or, when that is taken, under its first free
    // numbered form (" 2", " 3", ... before the extension; never replacing
    // anything); the task keeps the name it landed under. False with
    // `refused` set when the folder or the name is refused, with 0 when the
    // folder is missing or the move fails.
    static bool moveDownloadIntoPlace(CTaskObject& task, int cacheFolderFd, const std::string& cacheName,
                                      uint64_t* refused);
    // Makes a download's landing folder again when the folder it was in is
    // still there, that folder opened as the landing folder is.
    static bool makeMissingLandingFolder(const CTaskObject& task);
};
