#pragma once
#include <cstdint>
#include <string>

class CTaskObject;

// Where a task read from disk (a task file, a request's record) may take an
// upload from or put a download: the places a person chooses files in.
// Anything that writes into the container can plant such a file, so its
// local folder is not trusted to be one the user chose: an upload is taken
// only from Documents (outside the application's own folders kept there),
// the iCloud folder or the export pool the application fills itself, and a
// download lands only in Documents. Each path is walked from the container's
// root without following a link: a link on the way (one in Documents leading
// into Library) is refused whatever it leads to.
class TaskLocalPlaces {
public:
    // The error code a task is refused with (TaskErrorCode), 0 when its local
    // file or folder lies where a person chooses files.
    static uint64_t refusal(const CTaskObject& task);
    // Whether the code is one of refusal's.
    static bool isRefusal(uint64_t code);
};
