#pragma once
#include "platform/services/Bundle.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"
#include "transfer/CFTPConfig.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPTask.h"
#include "transfer/CFTPWrapperDelegate.h"
#include "transfer/CWrapperObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFileObject;

// What the FTP connector and its TLS twin share: the process's connector,
// the browse task of the moment, the look-up of the server's name on the
// calling (main) thread, the run of a browse operation or a transfer on a
// worker thread of its own, and the delivery of result records on the main
// thread: browse outcomes to the task record's browser, transfer outcomes to
// the connector's delegate.
//
// Derived is the connector. It gives, besides its public operations:
//   static std::string hostPartOfAddress(const std::string&);
//   static std::string stringErrorCode(uint64_t);
//   static constexpr uint64_t kBrowseModeBits;        // added to browse modes
//   static constexpr const char* kBrowseThreadName;
//   void adopt(operation, task);                       // wires an operation
//   static std::shared_ptr<void> browseFailureParam(const operation&);
// Task is its task record class, Record its result record class.
template <class Derived, class Task, class Record>
class CFTPConnector : public CWrapperObject {
public:
    using FileArray = std::vector<std::shared_ptr<CFileObject>>;

    // The task record of the latest browse operation.
    std::shared_ptr<Task> currentUITaskObj() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return currentUITaskObj_;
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
        auto receiver = delegate().lock();
        if (!receiver) return;
        switch (type) {
        case Record::kTransferStarted:
            receiver->taskDidStarted(task);
            break;
        case Record::kTransferCanceled:
            receiver->taskDidCanceled(task);
            break;
        case Record::kTransferFinished:
            receiver->taskDidFinished(task);
            break;
        case Record::kTransferFailed:
            receiver->taskDidFailed(task);
            break;
        case Record::kTransferProgress:
            receiver->taskDidUpdateProgress(task);
            break;
        default:
            break;
        }
    }

    // Carries a record to the main thread, where the connector's own
    // wrapperInterface takes it; with wait, returns once it has been handled
    // there. Safe from any thread.
    void postInterface(std::shared_ptr<Record> record, bool wait = false) {
        auto self = derivedSelf();
        auto deliver = [self, record] { self->wrapperInterface(record); };
        if (wait) platform::RunLoop::main().postAndWait(deliver);
        else platform::RunLoop::main().post(deliver);
    }

protected:
    // The process's connector of a service, made on first use and installed
    // for the service's mode bit.
    static std::shared_ptr<Derived> sharedConnector(uint64_t serviceBit) {
        static std::mutex mutex;
        static std::shared_ptr<Derived> slot;
        std::lock_guard<std::mutex> lock(mutex);
        if (!slot) {
            slot = std::make_shared<Derived>();
            CWrapperObject::installConnector(serviceBit, slot);
        }
        return slot;
    }

    std::shared_ptr<Derived> derivedSelf() { return std::static_pointer_cast<Derived>(shared_from_this()); }

    // The browse operations: a new browse task (which becomes the current
    // one) and its operation, run through runBrowse. run is the operation's
    // own entry; ownCode is the code a failure without a better one gets.
    template <class Operation>
    void browseList(const std::shared_ptr<CFTPWrapperDelegate>& browser, const std::shared_ptr<CFTPHost>& host,
                    const std::string& path, const std::shared_ptr<FileArray>& array, int (Operation::*run)()) {
        auto task = makeBrowseTask(CTaskObject::kModeList, browser, host);
        auto op = std::make_shared<Operation>();
        op->setListPath(path);
        op->setFileArray(array);
        runBrowse(task, op, run, Record::kListed, 2, array);
    }

    template <class Operation>
    void browseRename(const std::shared_ptr<CFTPWrapperDelegate>& browser, const std::shared_ptr<CFTPHost>& host,
                      const std::string& fromName, const std::string& toName, const std::string& path,
                      int (Operation::*run)()) {
        auto task = makeBrowseTask(CTaskObject::kModeRename, browser, host);
        task->setRemoteFileName(toName);
        task->setRemoteFilePath(path);
        auto op = std::make_shared<Operation>();
        op->setTargetPath(path);
        op->setSrcFileName(fromName);
        op->setDecFileName(toName);
        runBrowse(task, op, run, Record::kRenamed, 3);
    }

    template <class Operation>
    void browseMakeDir(const std::shared_ptr<CFTPWrapperDelegate>& browser, const std::shared_ptr<CFTPHost>& host,
                       const std::string& name, const std::string& path, int (Operation::*run)()) {
        auto task = makeBrowseTask(CTaskObject::kModeMakeFolder, browser, host);
        task->setRemoteFileName(name);
        task->setRemoteFilePath(path);
        auto op = std::make_shared<Operation>();
        op->setDirName(name);
        op->setTargetPath(path);
        runBrowse(task, op, run, Record::kMadeFolder, 4);
    }

    template <class Operation>
    void browseDelete(const std::shared_ptr<CFTPWrapperDelegate>& browser, const std::shared_ptr<CFTPHost>& host,
                      const FileArray& entries, int (Operation::*run)()) {
        auto task = makeBrowseTask(CTaskObject::kModeDelete, browser, host);
        auto op = std::make_shared<Operation>();
        op->setDeleteArray(entries);
        runBrowse(task, op, run, Record::kDeleted, 5);
    }

    // Starts a transfer's thread through the look-up. The thread reports the
    // start, runs the transfer (0 done, -2 cancelled, anything else failed
    // with failureCode) and reports its end. A name that does not resolve
    // fails the task before it starts, with code 13.
    void runTransfer(const std::shared_ptr<Task>& task, const std::shared_ptr<CFTPConfig>& operation,
                     std::function<int()> run, uint64_t failureCode, const char* threadName) {
        std::weak_ptr<Derived> weakSelf = derivedSelf();
        std::weak_ptr<Task> weakTask = task;
        auto body = [weakSelf, weakTask, operation, run = std::move(run), failureCode] {
            auto self = weakSelf.lock();
            auto t = weakTask.lock();
            if (!self || !t) return;
            t->setErrorCode(0);
            self->postInterface(std::make_shared<Record>(Record::kTransferStarted, t));
            const int answer = run();
            int64_t type = Record::kTransferFinished;
            if (answer == -2) {
                t->didCanceled();
                t->setErrorCode(0);
                type = Record::kTransferCanceled;
            } else if (answer == 0) {
                t->didFinished();
                t->setErrorCode(0);
            } else {
                t->didFailed();
                t->setErrorCode(failureCode);
                type = Record::kTransferFailed;
            }
            self->postInterface(std::make_shared<Record>(type, t));
        };
        task->setTaskThread(platform::WorkerThread::create(threadName, std::move(body)));
        if (!lookUpHost(operation, task->hostObject())) {
            task->setTaskThread(nullptr);
            failTaskBeforeStart(task, CTaskObject::kErrorNameLookup);
        }
    }

    // A task this connector cannot run: code 0, with applyFailed the failed
    // transition, then one failed report (a record when the task is of the
    // connector's task class).
    void reportForeignTask(const std::shared_ptr<CTaskObject>& task, bool applyFailed) {
        task->setErrorCode(0);
        if (applyFailed) task->didFailed();
        if (auto own = std::dynamic_pointer_cast<Task>(task))
            postInterface(std::make_shared<Record>(Record::kTransferFailed, own));
        else
            postTaskReport(TaskReport::failed, task);
    }

private:
    std::shared_ptr<Task> makeBrowseTask(uint64_t mode, const std::shared_ptr<CFTPWrapperDelegate>& browser,
                                         const std::shared_ptr<CFTPHost>& host) {
        auto task = std::make_shared<Task>();
        task->setHostObject(host);
        task->setTaskMode(mode | Derived::kBrowseModeBits);
        task->setDelegate(browser);
        std::lock_guard<std::mutex> lock(mutex_);
        currentUITaskObj_ = task;
        return task;
    }

    // Normalises the host's address, resolves it into the operation (which
    // starts the task's thread) and answers whether that worked.
    bool lookUpHost(const std::shared_ptr<CFTPConfig>& operation, const std::shared_ptr<CFTPHost>& host) {
        if (!host) return false;
        host->setDelegate(operation);
        const std::string name = Derived::hostPartOfAddress(host->hostAddress().value_or(""));
        host->setHostAddress(name);
        if (name.empty()) return false;
        // The answer reaches the operation before the call returns; a
        // resolved address starts the task's thread.
        return host->loadIPAddress(name) && operation->hostIPAddress().has_value();
    }

    // Starts the browse operation's thread through the look-up, or reports
    // code 13. The record carries successParam on success, the connector's
    // failure object otherwise.
    template <class Operation>
    void runBrowse(const std::shared_ptr<Task>& task, const std::shared_ptr<Operation>& operation,
                   int (Operation::*run)(), int64_t successType, uint64_t ownCode,
                   std::shared_ptr<void> successParam = nullptr) {
        derivedSelf()->adopt(operation, task);
        std::weak_ptr<Derived> weakSelf = derivedSelf();
        std::weak_ptr<Task> weakTask = task;
        auto body = [weakSelf, weakTask, operation, run, successType, ownCode, successParam] {
            const int answer = ((*operation).*run)();
            auto self = weakSelf.lock();
            if (!self) return;
            auto record = std::make_shared<Record>(successType, weakTask);
            if (answer == 0) {
                if (auto t = weakTask.lock()) t->setErrorCode(0);
                record->setInterfaceParam(successParam);
            } else {
                record->setWrapperInterface(Record::kBrowseFailed);
                if (auto t = weakTask.lock()) {
                    if (t->errorCode() == CTaskObject::kErrorOther) t->setErrorCode(ownCode);
                }
                record->setInterfaceParam(Derived::browseFailureParam(*operation));
            }
            self->postInterface(record);
        };
        task->setTaskThread(platform::WorkerThread::create(Derived::kBrowseThreadName, std::move(body)));
        if (!lookUpHost(operation, task->hostObject())) {
            task->setTaskThread(nullptr);
            task->setErrorCode(CTaskObject::kErrorNameLookup);
            postInterface(std::make_shared<Record>(Record::kBrowseFailed, task));
        }
    }

    // Only the latest browse operation is answered. A failure's text is the
    // one its record names, else the text of the task's code.
    void deliverBrowseRecord(const Record& record, const std::shared_ptr<Task>& task) {
        if (task != currentUITaskObj()) return;
        auto browser = task->delegate().lock();
        if (!browser) return;
        switch (record.wrapperInterface()) {
        case Record::kListed:
            browser->didTaskListArray(task, std::static_pointer_cast<FileArray>(record.interfaceParam()));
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
            auto key = std::static_pointer_cast<std::string>(record.interfaceParam());
            const std::string text = key && !key->empty()
                                         ? platform::Bundle::mainBundle().localizedString(*key, "InfoPlist")
                                         : Derived::stringErrorCode(task->errorCode());
            browser->didTaskErrorMessage(task, text);
            break;
        }
        }
    }

    mutable std::mutex mutex_;
    std::shared_ptr<Task> currentUITaskObj_;
};
