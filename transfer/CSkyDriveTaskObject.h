#pragma once
#include "platform/services/CancellableCall.h"
#include "transfer/CTaskObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CServiceModule;
class CFileObject;

// A OneDrive transfer, or the record of a OneDrive browse operation. Used on
// the main thread, except that the progress of a running transfer arrives on
// the OneDrive client's thread (observeValueForKeyPathOfObjectChange).
class CSkyDriveTaskObject : public CTaskObject {
public:
    CSkyDriveTaskObject() = default;
    ~CSkyDriveTaskObject() override = default;

    // Keyed archive: the base keys, then "kDownloadID" and
    // "kStringTargetFolder", each only when set.
    static constexpr const char* kArchiveClassName = "CSkyDriveTaskObject";
    std::string archiveClassName() const override { return kArchiveClassName; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;
    // The OneDrive service's module as far as its tasks go: its mode bit and
    // directions and its task factory.
    static CServiceModule serviceModule();

    const std::optional<std::string>& downloadSkyDriveID() const { return downloadSkyDriveID_; }
    void setDownloadSkyDriveID(std::optional<std::string> v) {
        downloadSkyDriveID_ = std::move(v);
        noteChange();
    }
    // Entries gathered by a list operation.
    const std::vector<std::shared_ptr<CFileObject>>& listArray() const { return listArray_; }
    void setListArray(std::vector<std::shared_ptr<CFileObject>> v) { listArray_ = std::move(v); }
    // Target of an upload, folder of a list or of a new folder.
    const std::optional<std::string>& skyDriveFolderID() const { return skyDriveFolderID_; }
    void setSkyDriveFolderID(std::optional<std::string> v) {
        skyDriveFolderID_ = std::move(v);
        noteChange();
    }
    // The OneDrive client's transfer task of the run, kept to cancel it.
    const std::shared_ptr<platform::CancellableCall>& task() const { return task_; }
    void setTask(std::shared_ptr<platform::CancellableCall> v) { task_ = std::move(v); }
    const std::shared_ptr<CFileObject>& skyDriveFileObj() const { return skyDriveFileObj_; }
    void setSkyDriveFileObj(std::shared_ptr<CFileObject> v) { skyDriveFileObj_ = std::move(v); }
    const std::optional<std::string>& fileOperationName() const { return fileOperationName_; }
    void setFileOperationName(std::optional<std::string> v) { fileOperationName_ = std::move(v); }
    // 4 make folder, 5 delete, 6 rename.
    uint64_t toolbarOperationType() const { return toolbarOperationType_; }
    void setToolbarOperationType(uint64_t v) { toolbarOperationType_ = v; }

    // downloadSkyDriveID followed by "/content".
    std::string downloadPath() const { return downloadSkyDriveID_.value_or("") + "/content"; }

    // The connector starts observing the "fractionCompleted" of the run's
    // transfer progress and gives the task the way to stop observing.
    void setProgressObservation(std::function<void()> removeObserver);
    // A change of an observed key path, on any thread. For
    // "fractionCompleted": the value becomes taskProgress, the observation
    // ends at 1.0 or more, and a progress report of the task's run is queued
    // to the installed OneDrive connector's delegate on the main thread.
    void observeValueForKeyPathOfObjectChange(const std::string& keyPath, double newValue);
    // Stops observing that key path (once; later calls do nothing).
    void removeObserverKeyPath(const std::string& keyPath);
    bool isObservingProgress() const;

    uint64_t serviceModeBit() const override { return kModeOneDrive; }

    bool startTask() override { return startWithConnector(serviceModeBit(), true); }
    bool cancelTask() override { return cancelWithConnector(serviceModeBit(), true); }
    bool isSupportResumeTask() const override { return false; }

    static constexpr const char* kFractionCompletedKeyPath = "fractionCompleted";

private:
    std::optional<std::string> downloadSkyDriveID_;
    std::vector<std::shared_ptr<CFileObject>> listArray_;
    std::optional<std::string> skyDriveFolderID_;
    std::shared_ptr<platform::CancellableCall> task_;
    std::shared_ptr<CFileObject> skyDriveFileObj_;
    std::optional<std::string> fileOperationName_;
    uint64_t toolbarOperationType_ = 0;
    mutable std::mutex observationMutex_;
    std::function<void()> removeObserver_;
};
