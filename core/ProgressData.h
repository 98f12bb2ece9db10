/*
 * A plain record without behaviour or checks. Sizes, offsets and flags stay unconverted, so
 * whoever reads them has to parse them and must tell an absent field from an empty one.
 */
#pragma once
#include <optional>
#include <string>

// One unfinished transfer of the oldest store ("appData"). Every field a text.
struct ProgressData {
    std::optional<std::string> progessId;
    std::optional<std::string> fileName;
    std::optional<std::string> fileType;
    std::optional<std::string> localPath;
    std::optional<std::string> upOrdown;
    std::optional<std::string> fileSize;
    std::optional<std::string> shareServer;
    // Nothing here ties the two error fields to upOrdown or to each other; both can be set.
    std::optional<std::string> isUploadError;
    std::optional<std::string> isDownloadError;
    std::optional<std::string> progress;
    std::optional<std::string> remotePath;
    std::optional<std::string> serverId;
    std::optional<std::string> lastOffset;
    std::optional<std::string> totalBytes;
    std::optional<std::string> currentPosition;
    std::optional<std::string> taskPosition;
    std::optional<std::string> taskFlag;
    std::optional<std::string> cachesName;
    std::optional<std::string> cachesPath;
};
