#include "core/CListingSorter.h"

#include "core/CFileObject.h"
#include "core/Utils.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/services/WorkerPool.h"

CListingSorter& CListingSorter::sharedSorter() { return *platform::InstanceOwner::shared<CListingSorter>(); }

// One thread: listings come one at a time, and a second sort would only
// compete with the first for the processor.
CListingSorter::CListingSorter() : pool_(std::make_unique<platform::WorkerPool>("Listing sort", 1)) {}

CListingSorter::~CListingSorter() = default;

void CListingSorter::sortThen(FileList files, int64_t method, std::function<void(FileList sorted)> done) {
    struct Sort {
        FileList files;
        int64_t method;
        std::function<void(FileList sorted)> done;
    };
    auto sort = std::make_shared<Sort>(Sort{std::move(files), method, std::move(done)});
    const bool queued = pool_->submit([sort] {
        auto sorted = Utils::sortFileArrayByMethod(sort->files, sort->method);
        sort->files = FileList();
        platform::RunLoop::main().post([sort, sorted = std::move(sorted)]() mutable {
            // Taken out, so what the answer holds ends on the main thread.
            auto answer = std::move(sort->done);
            if (answer) answer(std::move(sorted));
        });
    });
    if (!queued && sort->done) sort->done(Utils::sortFileArrayByMethod(sort->files, sort->method));
}

void CListingSorter::stop() { pool_->stop(); }
