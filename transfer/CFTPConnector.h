#pragma once
#include "platform/services/Bundle.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPConfig.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CFTPWrapperDelegate.h"
#include "transfer/CWrapperObject.h"
#include "transfer/TaskErrorCode.h"
#include "transfer/TaskLocalPlaces.h"
#include "transfer/TransferOutcome.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CFileObject;

// What the FTP, FTPS and SFTP connectors share: the process's connector, the
// browse task of the moment, the look-up of the server's name on the calling
// (main) thread, the run of a browse operation or a transfer on a worker
// thread of its own, and the delivery of result records on the main thread:
// browse outcomes to the task record's browser, transfer outcomes to the
// connector's delegate through the one task-report dispatch of
// CWrapperObject. Every transfer record of a task passes the run the
// connector began when it took the task, so a run reports one start and
// exactly one end whatever its worker posts.
//
// Derived is the connector. It gives, besides its public operations:
//   static std::string hostPartOfAddress(const std::string&);
//   static std::string stringErrorCode(uint64_t);
//   static constexpr uint64_t kBrowseModeBits;        // added to browse modes
//   static constexpr const char* kBrowseThreadName;
//   void adopt(operation, task);                       // wires an operation
//   static std::string browseFailureKey(const operation&);  // "" for none
// and may hide the defaults below (makeOperation, newThreadName,
// browseFailureCode, browseFailureReply, operationDidRun, threadDidEnd,
// kKeepsUnstartedThread). Task is its task record
// class, Record its result record class, Browser its browse delegate and
// Host its server record class.
template <class Derived, class Task, class Record, class Browser = CFTPWrapperDelegate, class Host = CFTPHost>
class CFTPConnector : public CWrapperObject {
public:
    using FileArray = typename Record::FileArray;

    // The task record of the latest browse operation.
    std::shared_ptr<Task> currentUITaskObj() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return currentUITaskObj_;
    }
    void setCurrentUITaskObj(std::shared_ptr<Task> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        currentUITaskObj_ = std::move(task);
    }

    // Drops the browse operation under way when it is this browser's: its
    // worker is told to stop and its outcome is never delivered (the
    // browser was closed).
    void cancelBrowseOfDelegate(const std::shared_ptr<Browser>& browser) {
        std::shared_ptr<Task> task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!currentUITaskObj_ || currentUITaskObj_->delegate().lock() != browser) return;
            task = std::move(currentUITaskObj_);
            currentUITaskObj_.reset();
        }
        if (auto thread = task->taskThread()) thread->cancel();
    }

    // Delivers one result record (main thread).
    void wrapperInterface(const std::shared_ptr<Record>& record) {
        if (!record) return;
        auto task = record->taskObj().lock();
        if (!task) return;
        const int64_t type = record->wrapperInterface();
        if (type >= Record::kListed && type <= Record::kBrowseFailed) {
            deliverBrowseRecord(*record, task);
            return;
        }
        if (auto report = Record::taskReportOfType(type)) deliverTaskReport(*report, task);
    }

    // Carries a record to the main thread, where the connector's own
    // wrapperInterface takes it; with wait, returns once it has been handled
    // there. A transfer record goes only when the task's run admits it (one
    // start, then exactly one end); a progress record goes through the run's
    // slot and never waits. Safe from any thread.
    void postInterface(std::shared_ptr<Record> record, bool wait = false) {
        if (!record) return;
        auto self = derivedSelf();
        const auto report = Record::taskReportOfType(record->wrapperInterface());
        auto task = report ? record->taskObj().lock() : nullptr;
        // The record goes with its delivery alone: what it carries (a
        // listing) is not held here once the main thread has handled it.
        auto deliver = [self, record = std::move(record)] { self->wrapperInterface(record); };
        if (report) {
            auto run = task ? taskRunOf(task) : nullptr;
            if (!run) return;
            if (*report == TaskReport::progress) {
                run->postProgress(std::move(deliver));
                return;
            }
            if (!run->admit(*report)) return;
        }
        if (wait) platform::RunLoop::main().postAndWait(std::move(deliver));
        else platform::RunLoop::main().post(std::move(deliver));
    }

protected:
    // The connector of a service in the current owner, made on first use.
    static std::shared_ptr<Derived> sharedConnector() { return platform::InstanceOwner::shared<Derived>(); }

    std::shared_ptr<Derived> derivedSelf() { return std::static_pointer_cast<Derived>(shared_from_this()); }

    // Defaults a connector may hide.
    // Whether a task whose look-up failed keeps its thread, never started.
    static constexpr bool kKeepsUnstartedThread = false;
    // A new operation object of a browse request.
    template <class Operation>
    static std::shared_ptr<Operation> makeOperation() {
        return std::make_shared<Operation>();
    }
    // The name of a new worker thread.
    static std::string newThreadName(const char* name) { return name; }
    // The code a failed browse operation reports: its own code when the
    // operation found no better one (code 1).
    static uint64_t browseFailureCode(uint64_t current, uint64_t ownCode) {
        return current == TaskErrorCode::kOther ? ownCode : current;
    }
    // What the server said when it refused a failed browse operation's
    // session; "" when it did not (or the connector cannot tell).
    template <class Operation>
    static std::string browseFailureReply(const Operation& operation) {
        (void)operation;
        return {};
    }
    // After the operation ran, before its record is posted (worker thread).
    template <class Operation>
    static void operationDidRun(Operation& operation) {
        (void)operation;
    }
    // After the last record of a worker was posted (worker thread).
    static void threadDidEnd(Task& task) { (void)task; }

    // The browse operations: a new browse task (which becomes the current
    // one) and its operation, run through runBrowse. run is the operation's
    // own entry; ownCode is the code a failure without a better one gets.
    template <class Operation, class Answer>
    void browseList(const std::weak_ptr<Browser>& browser, const std::shared_ptr<Host>& host,
                    const std::string& path, const std::shared_ptr<FileArray>& array, Answer (Operation::*run)()) {
        auto task = makeBrowseTask(CTaskObject::kModeList, browser, host);
        auto op = Derived::template makeOperation<Operation>();
        op->setListPath(path);
        op->setFileArray(array);
        runBrowse(task, op, run, Record::kListed, TaskErrorCode::kList, array);
    }

    template <class Operation, class Answer>
    void browseRename(const std::weak_ptr<Browser>& browser, const std::shared_ptr<Host>& host,
                      const std::string& fromName, const std::string& toName, const std::string& path,
                      Answer (Operation::*run)()) {
        auto task = makeBrowseTask(CTaskObject::kModeRename, browser, host);
        task->setRemoteFileName(toName);
        task->setRemoteFilePath(path);
        auto op = Derived::template makeOperation<Operation>();
        op->setTargetPath(path);
        op->setSrcFileName(fromName);
        op->setDecFileName(toName);
        runBrowse(task, op, run, Record::kRenamed, TaskErrorCode::kRename);
    }

    template <class Operation, class Answer>
    void browseMakeDir(const std::weak_ptr<Browser>& browser, const std::shared_ptr<Host>& host,
                       const std::string& name, const std::string& path, Answer (Operation::*run)()) {
        auto task = makeBrowseTask(CTaskObject::kModeMakeFolder, browser, host);
        task->setRemoteFileName(name);
        task->setRemoteFilePath(path);
        auto op = Derived::template makeOperation<Operation>();
        op->setDirName(name);
        op->setTargetPath(path);
        runBrowse(task, op, run, Record::kMadeFolder, TaskErrorCode::kNewFolder);
    }

    template <class Operation, class Answer>
    void browseDelete(const std::weak_ptr<Browser>& browser, const std::shared_ptr<Host>& host,
                      const FileArray& entries, Answer (Operation::*run)()) {
        auto task = makeBrowseTask(CTaskObject::kModeDelete, browser, host);
        auto op = Derived::template makeOperation<Operation>();
        op->setDeleteArray(entries);
        runBrowse(task, op, run, Record::kDeleted, TaskErrorCode::kDelete);
    }

    // Starts a transfer's thread through the look-up. The thread reports the
    // start, runs the transfer (cancelled: with cancelCode; failed: with
    // failureCode) and reports its end. A name
    // that does not resolve fails the task before it starts, with code 13.
    template <class Operation>
    void runTransfer(const std::shared_ptr<Task>& task, const std::shared_ptr<Operation>& operation,
                     std::function<TransferOutcome()> run, uint64_t failureCode, const std::string& threadName,
                     uint64_t cancelCode = TaskErrorCode::kNone) {
        std::weak_ptr<Derived> weakSelf = derivedSelf();
        std::weak_ptr<Task> weakTask = task;
        auto body = [weakSelf, weakTask, run = std::move(run), failureCode, cancelCode] {
            auto self = weakSelf.lock();
            auto t = weakTask.lock();
            if (self && t) self->transferBody(t, run, failureCode, cancelCode);
        };
        launchTransfer(task, operation, std::move(body), threadName);
    }

    // Makes the task's worker thread with the given body and starts it
    // through the look-up; a name that does not resolve fails the task
    // before it starts, with code 13, and no thread runs.
    template <class Operation>
    void launchTransfer(const std::shared_ptr<Task>& task, const std::shared_ptr<Operation>& operation,
                        std::function<void()> body, const std::string& threadName) {
        task->setTaskThread(platform::WorkerThread::create(threadName, std::move(body)));
        if (!lookUpHost(operation, task->hostObject())) {
            if (!Derived::kKeepsUnstartedThread) task->setTaskThread(nullptr);
            failTaskBeforeStart(task, TaskErrorCode::kNameLookup);
        }
    }

    // The body of a transfer thread (worker thread): one run of the task,
    // its start report, the transfer, the ending transition and its code,
    // and the end report.
    void transferBody(const std::shared_ptr<Task>& task, const std::function<TransferOutcome()>& run, uint64_t failureCode,
                      uint64_t cancelCode) {
        auto taskRun = beginTaskRun(task);
        task->setErrorCode(TaskErrorCode::kNone);
        postInterface(std::make_shared<Record>(Record::kTransferStarted, task));
        const TransferOutcome answer = run();
        // A download whose folder went meanwhile fails at its end, its bytes
        // kept for a resume: the user is told why.
        if (answer == TransferOutcome::failed && task->isDownloadFolderMissing()) {
            failureCode = TaskErrorCode::kDownloadFolderMissing;
            std::fprintf(stderr, "quillmere: download of %s failed: its folder %s is gone\n",
                         platform::TextUtils::shownText(task->localFileName().value_or("")).c_str(),
                         platform::TextUtils::shownText(task->localFilePath().value_or("")).c_str());
        }
        // An upload broken off because its file became shorter says so, and
        // so does a transfer whose local file or folder was refused where it
        // was opened (TaskLocalPlaces).
        const uint64_t own = task->errorCode();
        if (answer == TransferOutcome::failed &&
            (own == TaskErrorCode::kUploadFileCutShort || TaskLocalPlaces::isRefusal(own)))
            failureCode = own;
        int64_t type = Record::kTransferFinished;
        if (answer == TransferOutcome::cancelled) {
            task->didCanceled();
            task->setErrorCode(cancelCode);
            type = Record::kTransferCanceled;
        } else if (answer == TransferOutcome::done) {
            task->didFinished();
            task->setErrorCode(TaskErrorCode::kNone);
        } else {
            task->didFailed();
            task->setErrorCode(failureCode);
            type = Record::kTransferFailed;
        }
        postInterface(std::make_shared<Record>(type, task));
        endTaskRun(taskRun);
        Derived::threadDidEnd(*task);
    }

    // A task this connector cannot run: code 0, with applyFailed the failed
    // transition, then one failed report (a run of its own).
    void reportForeignTask(const std::shared_ptr<CTaskObject>& task, bool applyFailed) {
        task->setErrorCode(TaskErrorCode::kNone);
        if (applyFailed) task->didFailed();
        TaskRun(shared_from_this(), task).failed();
    }

private:
    std::shared_ptr<Task> makeBrowseTask(uint64_t mode, const std::weak_ptr<Browser>& browser,
                                         const std::shared_ptr<Host>& host) {
        auto task = std::make_shared<Task>();
        task->setHostObject(host);
        task->setTaskMode(mode | Derived::kBrowseModeBits);
        task->setDelegate(browser);
        std::lock_guard<std::mutex> lock(mutex_);
        currentUITaskObj_ = task;
        return task;
    }

    // Resolves the host part of the record's address (as typed, with a
    // scheme, a port or a path) into the operation, which starts the task's
    // thread, and answers whether that worked. The record keeps its address
    // as saved: the server list and the remembered browsers compare it.
    template <class Operation>
    bool lookUpHost(const std::shared_ptr<Operation>& operation, const std::shared_ptr<Host>& host) {
        if (!host) return false;
        host->setDelegate(operation);
        const std::string name = Derived::hostPartOfAddress(host->hostAddress().value_or(""));
        if (name.empty()) return false;
        // The answer reaches the operation before the call returns; a
        // resolved address starts the task's thread, which may already have
        // ended (and cleared the operation's address) when the call returns.
        return host->loadIPAddress(name);
    }

    // Starts the browse operation's thread through the look-up, or reports
    // code 13. The record carries the listing's array (listed) on success,
    // the text key the connector names for the failure otherwise.
    template <class Operation, class Answer>
    void runBrowse(const std::shared_ptr<Task>& task, const std::shared_ptr<Operation>& operation,
                   Answer (Operation::*run)(), int64_t successType, uint64_t ownCode,
                   std::shared_ptr<FileArray> listed = nullptr) {
        derivedSelf()->adopt(operation, task);
        std::weak_ptr<Derived> weakSelf = derivedSelf();
        std::weak_ptr<Task> weakTask = task;
        auto body = [weakSelf, weakTask, operation = operation, run, successType, ownCode, listed]() mutable {
            const int answer = static_cast<int>(((*operation).*run)());
            Derived::operationDidRun(*operation);
            auto self = weakSelf.lock();
            if (!self) return;
            auto record = std::make_shared<Record>(successType, weakTask);
            if (answer == 0) {
                if (auto t = weakTask.lock()) t->setErrorCode(TaskErrorCode::kNone);
                if (listed) record->setInterfaceParam(std::move(listed));
            } else {
                record->setWrapperInterface(Record::kBrowseFailed);
                if (auto t = weakTask.lock()) t->setErrorCode(Derived::browseFailureCode(t->errorCode(), ownCode));
                // The failure's text: the connector's, else the server's own
                // words when it refused the session (else the code's, below).
                const std::string key = Derived::browseFailureKey(*operation);
                const std::string reply = Derived::browseFailureReply(*operation);
                auto& bundle = platform::Bundle::mainBundle();
                std::string text = !key.empty() ? bundle.localizedString(key, "InfoPlist")
                                   : !reply.empty()
                                       ? bundle.localizedString("Alert_Server_Refused_Key", "InfoPlist") + " " + reply
                                       : std::string();
                if (!text.empty()) record->setInterfaceParam(std::move(text));
            }
            // The listing goes with its record alone: a level left before this
            // thread ends takes its entries with it.
            operation.reset();
            listed.reset();
            self->postInterface(std::move(record));
            if (auto t = weakTask.lock()) Derived::threadDidEnd(*t);
        };
        task->setTaskThread(
            platform::WorkerThread::create(Derived::newThreadName(Derived::kBrowseThreadName), std::move(body)));
        if (!lookUpHost(operation, task->hostObject())) {
            if (!Derived::kKeepsUnstartedThread) task->setTaskThread(nullptr);
            task->setErrorCode(TaskErrorCode::kNameLookup);
            postInterface(std::make_shared<Record>(Record::kBrowseFailed, task));
        }
    }

    // Only the latest browse operation is answered. A failure's text is the
    // one its record carries, else the text of the task's code.
    void deliverBrowseRecord(const Record& record, const std::shared_ptr<Task>& task) {
        if (task != currentUITaskObj()) return;
        auto browser = task->delegate().lock();
        if (!browser) return;
        switch (record.wrapperInterface()) {
        case Record::kListed:
            browser->didTaskListArray(task, record.template interfaceParamAs<std::shared_ptr<FileArray>>());
            break;
        case Record::kRenamed:
            browser->didTaskRenamed(task);
            break;
        case Record::kDeleted:
            browser->didTaskDeleteFile(task);
            break;
        case Record::kMadeFolder:
            browser->didTaskMakedDirectory(task);
            break;
        default: {
            const std::string carried = record.template interfaceParamAs<std::string>();
            const std::string text = !carried.empty() ? carried : Derived::stringErrorCode(task->errorCode());
            browser->didTaskErrorMessage(task, text);
            break;
        }
        }
    }

    mutable std::mutex mutex_;
    std::shared_ptr<Task> currentUITaskObj_;
};
