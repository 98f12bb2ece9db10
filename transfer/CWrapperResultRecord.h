#pragma once
#include "transfer/CWrapperObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class CFileObject;
class CFTPSConfig;

// One event of a connector's operation on its way from its worker thread to
// the main thread: its type, the task record it is about (weak: a browse task
// replaced meanwhile is gone and its event is not delivered) and what it
// carries (the listing's file array, the text key of a failure, or the
// waiting listing operation of a certificate question). Task is the connector's task
// record class. The transfer events (20 to 25) are the task reports of
// CWrapperObject and pass the one-start-one-end rule of the task's run.
template <class Task>
class CWrapperResultRecord {
public:
    using FileArray = std::vector<std::shared_ptr<CFileObject>>;
    // What an event carries: nothing, the listing's file array (kListed),
    // the text key of a failure's message (kBrowseFailed) or the waiting
    // secured listing operation (kCertificateQuestion).
    using Param = std::variant<std::monostate, std::shared_ptr<FileArray>, std::string, std::shared_ptr<CFTPSConfig>>;

    // Event types.
    static constexpr int64_t kListed = 1;
    static constexpr int64_t kRenamed = 2;
    static constexpr int64_t kDeleted = 3;
    static constexpr int64_t kMadeFolder = 4;
    static constexpr int64_t kBrowseFailed = 5;
    // Secured listings only. interfaceParam: the waiting operation.
    static constexpr int64_t kCertificateQuestion = 6;
    static constexpr int64_t kTransferStarted = 20;
    static constexpr int64_t kTransferCanceled = 22;
    static constexpr int64_t kTransferFinished = 23;
    static constexpr int64_t kTransferFailed = 24;
    static constexpr int64_t kTransferProgress = 25;

    // The task report a transfer event stands for; absent for the others.
    static std::optional<CWrapperObject::TaskReport> taskReportOfType(int64_t type) {
        using R = CWrapperObject::TaskReport;
        switch (type) {
        case kTransferStarted: return R::started;
        case kTransferCanceled: return R::canceled;
        case kTransferFinished: return R::finished;
        case kTransferFailed: return R::failed;
        case kTransferProgress: return R::progress;
        default: return std::nullopt;
        }
    }

    CWrapperResultRecord() = default;
    CWrapperResultRecord(int64_t type, std::weak_ptr<Task> task, Param param = {})
        : wrapperInterface_(type), taskObj_(std::move(task)), interfaceParam_(std::move(param)) {}

    int64_t wrapperInterface() const { return wrapperInterface_; }
    void setWrapperInterface(int64_t v) { wrapperInterface_ = v; }
    std::weak_ptr<Task> taskObj() const { return taskObj_; }
    void setTaskObj(std::weak_ptr<Task> v) { taskObj_ = std::move(v); }
    const Param& interfaceParam() const { return interfaceParam_; }
    void setInterfaceParam(Param v) { interfaceParam_ = std::move(v); }
    // The carried object when it is of kind P; an empty P otherwise.
    template <class P>
    P interfaceParamAs() const {
        const P* held = std::get_if<P>(&interfaceParam_);
        return held ? *held : P{};
    }

private:
    int64_t wrapperInterface_ = 0;
    std::weak_ptr<Task> taskObj_;
    Param interfaceParam_;
};
