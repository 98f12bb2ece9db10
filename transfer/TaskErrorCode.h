#pragma once
#include <cstdint>

// The error codes of tasks and browse operations, as they are kept on task
// records and turned into texts. Codes 2 to 13 have texts in the "InfoPlist"
// table (9 to 12 for SFTP only); the others show an empty text.
struct TaskErrorCode {
    static constexpr uint64_t kNone = 0;
    static constexpr uint64_t kOther = 1;
    static constexpr uint64_t kList = 2;
    static constexpr uint64_t kRename = 3;
    static constexpr uint64_t kNewFolder = 4;
    static constexpr uint64_t kDelete = 5;
    static constexpr uint64_t kLogin = 6;
    static constexpr uint64_t kTimeout = 7;
    static constexpr uint64_t kUnreachable = 8;
    static constexpr uint64_t kSession = 9;
    static constexpr uint64_t kAuthMethodRefused = 10;
    static constexpr uint64_t kAuthFailed = 11;
    static constexpr uint64_t kOpenFile = 12;
    static constexpr uint64_t kNameLookup = 13;
    static constexpr uint64_t kDownloadFailed = 501;
    static constexpr uint64_t kUploadFailed = 502;
    // An SFTP transfer ended by its cancel.
    static constexpr uint64_t kCanceled = 503;
    // A download whose local folder is gone (deleted since it was chosen).
    static constexpr uint64_t kDownloadFolderMissing = 504;
    // An upload whose local file became shorter while it was sent.
    static constexpr uint64_t kUploadFileCutShort = 505;
    // A task read from disk whose upload would take a file from, or whose
    // download would land in, a place no person chooses files in (the
    // application's own folders).
    static constexpr uint64_t kUploadPlaceRefused = 506;
    static constexpr uint64_t kDownloadPlaceRefused = 507;
    // An upload whose file lies outside the container (a link leading out).
    static constexpr uint64_t kUploadOutsideContainer = 508;
    // An upload whose file is no plain file (a pipe, a device).
    static constexpr uint64_t kUploadNotRegularFile = 509;
    // A task read from disk whose mode names no single direction of its
    // service (both direction bits, none, another service's bit).
    static constexpr uint64_t kDirectionRefused = 510;
    // An upload whose file is reached through a link (no link is followed,
    // also one to a file the person may send).
    static constexpr uint64_t kUploadThroughLink = 511;
};
