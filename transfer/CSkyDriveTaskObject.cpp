/*
 * Archives OneDrive transfers, follows their progress and supplies the service's task factory. The
 * connector hands over a callback that ends the observation; progress values then arrive on any
 * thread, are stored in the task and are passed on to the main thread as reports. The callback is
 * shared between threads and guarded by observationMutex_.
 */
#include "transfer/CSkyDriveTaskObject.h"

#include "core/CFileObject.h"
#include "platform/services/KeyedArchiver.h"
#include "platform/services/KeyedUnarchiver.h"
#include "platform/services/RunLoop.h"
#include "transfer/CWrapperObject.h"
#include "transfer/CServiceModule.h"

void CSkyDriveTaskObject::encodeWithCoder(platform::KeyedArchiver& coder) const {
    CTaskObject::encodeWithCoder(coder);
    if (downloadSkyDriveID_) coder.encodeString("kDownloadID", downloadSkyDriveID_);
    if (skyDriveFolderID_) coder.encodeString("kStringTargetFolder", skyDriveFolderID_);
}

void CSkyDriveTaskObject::initWithCoder(const platform::KeyedUnarchiver& coder) {
    CTaskObject::initWithCoder(coder);
    // Assigned without a test, so a key missing from the archive clears the field.
    downloadSkyDriveID_ = coder.decodeString("kDownloadID");
    skyDriveFolderID_ = coder.decodeString("kStringTargetFolder");
}

void CSkyDriveTaskObject::setProgressObservation(std::function<void()> removeObserver) {
    std::lock_guard lock(observationMutex_);
    removeObserver_ = std::move(removeObserver);
}

bool CSkyDriveTaskObject::isObservingProgress() const {
    std::lock_guard lock(observationMutex_);
    return static_cast<bool>(removeObserver_);
}

void CSkyDriveTaskObject::removeObserverKeyPath(const std::string& keyPath) {
    if (keyPath != kFractionCompletedKeyPath) return;
    std::function<void()> remove;
    {
        // The callback is taken out under the lock, so of several concurrent callers only one gets
        // it. It runs after the lock is released, so it may call back into this object without
        // deadlock.
        std::lock_guard lock(observationMutex_);
        remove = std::move(removeObserver_);
        // A moved-from std::function has an unspecified state; the explicit null makes
        // isObservingProgress() false.
        removeObserver_ = nullptr;
    }
    if (remove) remove();
}

void CSkyDriveTaskObject::observeValueForKeyPathOfObjectChange(const std::string& keyPath, double newValue) {
    if (keyPath != kFractionCompletedKeyPath) return;
    setTaskProgress(newValue);
    // A value of 0.4 leaves the observation running, while 1.0 ends it; the final value is still
    // reported below.
    if (newValue >= 1.0) removeObserverKeyPath(keyPath);
    // The posted block holds this strong pointer, which keeps the task alive until the main thread
    // has run it. A task not owned by a shared_ptr keeps its new progress but sends no report.
    auto self = std::static_pointer_cast<CTaskObject>(weak_from_this().lock());
    if (!self) return;
    platform::RunLoop::main().post([self] {
        // Through the run of the connector that took the task, so no progress
        // reaches the task centre before the start or after the end report.
        auto connector = CWrapperObject::installedConnector(kModeOneDrive);
        // The run is looked up when the block executes, not when it is posted, so a run that ended
        // in between gets no report.
        auto run = connector ? connector->taskRunOf(self) : nullptr;
        if (run && !run->ended()) run->progress();
    });
}

CServiceModule CSkyDriveTaskObject::serviceModule() {
    CServiceModule module;
    module.serviceBit = kModeOneDrive;
    module.directionBits = kModeUpload | kModeDownload;
    module.makeTask = [](const CServiceTaskRequest& request) -> std::shared_ptr<CTaskObject> {
        auto task = std::make_shared<CSkyDriveTaskObject>();
        // Only an upload gets its target here; a download's remote side is left to
        // fillDownloadSource.
        if (!request.download) task->setSkyDriveFolderID(request.remotePath);
        return task;
    };
    // A download's source is the service's own listed record, which only the
    // connector's layer reads: until it completes the module, none is queued.
    module.fillDownloadSource = [](CTaskObject&, const std::shared_ptr<CFileObject>&) { return false; };
    return module;
}
