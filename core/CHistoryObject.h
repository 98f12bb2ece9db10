#pragma once
#include "core/CNamedEntry.h"
#include "platform/services/Archivable.h"
#include "platform/services/Date.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One finished transfer as the upload and download histories list it.
class CHistoryObject : public platform::Archivable, public CNamedEntry {
public:
    CHistoryObject() = default;
    ~CHistoryObject() override = default;

    // An entry made from a finished task record (any class with the task's
    // stringTaskFileName, stringTaskFilePath, finishTime and totalSize): its
    // local name and folder, finish time and size.
    template <class Task>
    static std::shared_ptr<CHistoryObject> initWithTaskObj(const Task& task) {
        auto entry = std::make_shared<CHistoryObject>();
        entry->setStringFileName(task.stringTaskFileName());
        entry->setStringFilePath(task.stringTaskFilePath());
        entry->setFinishTime(task.finishTime());
        entry->setFileSize(static_cast<uint64_t>(task.totalSize()));
        return entry;
    }

    // Keyed archive: the name and folder (CNamedEntry), "kFinishTime",
    // "kFileSize" (a number object). Absent keys read back as nothing.
    static constexpr const char* kArchiveClassName = "CHistoryObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    const std::optional<platform::Date>& finishTime() const { return finishTime_; }
    void setFinishTime(std::optional<platform::Date> v) { finishTime_ = v; }
    const std::optional<uint64_t>& fileSize() const { return fileSize_; }
    void setFileSize(std::optional<uint64_t> v) { fileSize_ = v; }

    // The folder, "/" and the name as they are; absent without either.
    std::optional<std::string> stringFilePathWithName() const;
    // Whether a file or folder exists there; false without folder or name.
    bool isFileExsit() const;

private:
    std::optional<platform::Date> finishTime_;
    std::optional<uint64_t> fileSize_;
};
