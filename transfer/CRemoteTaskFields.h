#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/services/TextUtils.h"

namespace platform {
class WorkerThread;
}

// The fields every remote-server task shares: its server record, the remote
// file's name and folder, and the worker thread that runs it. The worker and
// the main thread both use them, so each is read and changed under one lock.
template <class Host>
class CRemoteTaskFields {
public:
    struct Stored {
        std::shared_ptr<Host> hostObject;
        std::optional<std::string> remoteFileName;
        std::optional<std::string> remoteFilePath;
    };

    std::shared_ptr<Host> hostObject() const {
        std::lock_guard lock(mutex_);
        return hostObject_;
    }
    void setHostObject(std::shared_ptr<Host> v) {
        std::lock_guard lock(mutex_);
        hostObject_ = std::move(v);
    }
    std::optional<std::string> remoteFileName() const {
        std::lock_guard lock(mutex_);
        return remoteFileName_;
    }
    void setRemoteFileName(std::optional<std::string> v) {
        std::lock_guard lock(mutex_);
        remoteFileName_ = std::move(v);
    }
    std::optional<std::string> remoteFilePath() const {
        std::lock_guard lock(mutex_);
        return remoteFilePath_;
    }
    void setRemoteFilePath(std::optional<std::string> v) {
        std::lock_guard lock(mutex_);
        remoteFilePath_ = std::move(v);
    }
    std::shared_ptr<platform::WorkerThread> taskThread() const {
        std::lock_guard lock(mutex_);
        return taskThread_;
    }
    void setTaskThread(std::shared_ptr<platform::WorkerThread> v) {
        std::lock_guard lock(mutex_);
        taskThread_ = std::move(v);
    }

    // The remote folder joined with the remote name; absent without a name.
    std::optional<std::string> stringRemoteFilePathWithName() const {
        std::lock_guard lock(mutex_);
        if (!remoteFileName_) return std::nullopt;
        return platform::TextUtils::pathByAppendingComponent(remoteFilePath_.value_or(""), *remoteFileName_);
    }

    // The archived fields, read together for a save.
    Stored stored() const {
        std::lock_guard lock(mutex_);
        return {hostObject_, remoteFileName_, remoteFilePath_};
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Host> hostObject_;
    std::optional<std::string> remoteFileName_;
    std::optional<std::string> remoteFilePath_;
    std::shared_ptr<platform::WorkerThread> taskThread_;
};
