#pragma once
#include <cstdint>
#include <optional>
#include <string>

// One finished transfer of the oldest store ("appData"). Every field a text.
struct HistoryData {
    std::optional<std::string> historyId;
    std::optional<std::string> fileName;
    std::optional<std::string> fileType;
    std::optional<std::string> localPath;
    std::optional<std::string> upOrdown;
    std::optional<std::string> fileSize;
    std::optional<std::string> finishDate;

    // The size as a number; 0 when it holds none.
    int64_t loadFileSize() const;
    void saveFileSize(int64_t size) { fileSize = std::to_string(size); }
    int loadFileType() const;
    void saveFileType(int type) { fileType = std::to_string(type); }
};
