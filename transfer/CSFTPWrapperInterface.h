#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class CFileObject;
class CSFTPTask;

// One result of an SFTP operation, carried from its worker thread to the main
// thread, where the connector hands it on (CSFTPWrapper::wrapperInterface).
class CSFTPWrapperInterface {
public:
    using FileArray = std::vector<std::shared_ptr<CFileObject>>;

    // Envelope types.
    static constexpr int64_t kListed = 1;
    static constexpr int64_t kRenamed = 2;
    static constexpr int64_t kDeleted = 3;
    static constexpr int64_t kFolderMade = 4;
    static constexpr int64_t kBrowseFailed = 5;
    static constexpr int64_t kStarted = 20;
    static constexpr int64_t kCanceled = 22;
    static constexpr int64_t kFinished = 23;
    static constexpr int64_t kFailed = 24;
    static constexpr int64_t kProgress = 25;

    CSFTPWrapperInterface() = default;
    CSFTPWrapperInterface(int64_t type, std::weak_ptr<CSFTPTask> task, std::shared_ptr<FileArray> param = nullptr)
        : wrapperInterface_(type), taskObj_(std::move(task)), interfaceParam_(std::move(param)) {}

    int64_t wrapperInterface() const { return wrapperInterface_; }
    void setWrapperInterface(int64_t v) { wrapperInterface_ = v; }
    // The task the result is about; held weakly, so a browse request that a
    // newer one replaced reaches nobody.
    std::shared_ptr<CSFTPTask> taskObj() const { return taskObj_.lock(); }
    void setTaskObj(std::weak_ptr<CSFTPTask> v) { taskObj_ = std::move(v); }
    // The filled file array of a listing.
    const std::shared_ptr<FileArray>& interfaceParam() const { return interfaceParam_; }
    void setInterfaceParam(std::shared_ptr<FileArray> v) { interfaceParam_ = std::move(v); }

private:
    int64_t wrapperInterface_ = 0;
    std::weak_ptr<CSFTPTask> taskObj_;
    std::shared_ptr<FileArray> interfaceParam_;
};
