#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/services/RunLoop.h"
#include "platform/services/WorkerThread.h"

// The worker of a picture page: makes the picture on a thread of its own and
// hands it to the main thread, unless the worker was cancelled meanwhile.
class PreviewWorker {
public:
    template <class Result>
    using Delivery = std::function<void(const Result& result, const std::shared_ptr<platform::WorkerThread>& from)>;

    // The started worker; empty when no thread could be started. The
    // receiver checks again on the main thread, as the page may cancel the
    // worker after it posted.
    template <class Result>
    static std::shared_ptr<platform::WorkerThread> start(const std::string& name, std::function<Result()> work,
                                                         Delivery<Result> deliver) {
        auto worker = platform::WorkerThread::create(name, [work, deliver] {
            Result result = work();
            if (platform::WorkerThread::currentIsCancelled()) return;
            auto self = platform::WorkerThread::current()->shared_from_this();
            platform::RunLoop::main().post([deliver, result, self] { deliver(result, self); });
        });
        if (!worker->start()) return nullptr;
        return worker;
    }

    // Asks a worker still running to stop.
    static void cancel(const std::shared_ptr<platform::WorkerThread>& worker) {
        if (worker && !worker->isFinished()) worker->cancel();
    }
};
