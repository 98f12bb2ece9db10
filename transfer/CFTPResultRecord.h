#pragma once
#include <cstdint>
#include <memory>

// One event of an FTP or FTPS operation on its way to the main thread: its
// type, the task record it is about (weak: a browse task replaced meanwhile
// is gone and its event is not delivered) and one object (the listing's file
// array, the text key of a failure, or the waiting listing operation of a
// certificate question). Task is the connector's task record class.
template <class Task>
class CFTPResultRecord {
public:
    // Event types.
    static constexpr int64_t kListed = 1;
    static constexpr int64_t kRenamed = 2;
    static constexpr int64_t kDeleted = 3;
    static constexpr int64_t kMadeFolder = 4;
    static constexpr int64_t kBrowseFailed = 5;
    // Secured listings only. interfaceParam: the waiting operation, as a
    // CFTPSConfig.
    static constexpr int64_t kCertificateQuestion = 6;
    static constexpr int64_t kTransferStarted = 20;
    static constexpr int64_t kTransferCanceled = 22;
    static constexpr int64_t kTransferFinished = 23;
    static constexpr int64_t kTransferFailed = 24;
    static constexpr int64_t kTransferProgress = 25;

    CFTPResultRecord() = default;
    CFTPResultRecord(int64_t type, std::weak_ptr<Task> task, std::shared_ptr<void> param = nullptr)
        : wrapperInterface_(type), taskObj_(std::move(task)), interfaceParam_(std::move(param)) {}

    int64_t wrapperInterface() const { return wrapperInterface_; }
    void setWrapperInterface(int64_t v) { wrapperInterface_ = v; }
    std::weak_ptr<Task> taskObj() const { return taskObj_; }
    void setTaskObj(std::weak_ptr<Task> v) { taskObj_ = std::move(v); }
    const std::shared_ptr<void>& interfaceParam() const { return interfaceParam_; }
    void setInterfaceParam(std::shared_ptr<void> v) { interfaceParam_ = std::move(v); }

private:
    int64_t wrapperInterface_ = 0;
    std::weak_ptr<Task> taskObj_;
    std::shared_ptr<void> interfaceParam_;
};
