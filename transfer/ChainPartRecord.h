#pragma once
#include <optional>
#include <string>

namespace platform {
class OwnedFolder;
}

// The part a chain of files sent over one connection has come to, in a small
// file beside the chain's task file. The chain's file names every part still
// to run, so writing it at each part's start would cost the whole rest of
// the chain per file; it is written at the chain's start and end and on the
// way out, and this record at each hand-over: it holds the GUID of the part
// that runs next (each part keeps the GUID it was made with inside the
// chain's file). Read back with the chain, it moves the chain on to that
// part, so a killed process runs no finished part again, at a cost linear in
// the chain's length. Written and read through the task-file folder.
class ChainPartRecord {
public:
    // The record of the chain whose task file is named <GUID> is the hidden
    // ".<GUID>.part" beside it, which the task-file reader passes over.
    static constexpr const char* kSuffix = ".part";
    static std::string nameFor(const std::string& chainGUID);
    // The chain GUID a name of the task-file folder is the record of; absent
    // for every other name.
    static std::optional<std::string> chainOfName(const std::string& name);
    // Writes the record whole at once (unflushed, like the task files while
    // transfers run).
    static bool write(platform::OwnedFolder& folder, const std::string& chainGUID, const std::string& partGUID);
    // The part GUID the chain's record names; absent when there is none or
    // it does not hold one.
    static std::optional<std::string> read(int folderFd, const std::string& chainGUID);
};
