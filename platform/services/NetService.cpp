/*
 * Carries one resolution at a time from its start to whichever end comes first: an answer, a
 * failure, the time-out or stop(). The flag resolving_ belongs to the main thread, while the
 * atomic generation_ is also read where a back end reports. The timer and each back-end report
 * carry the generation they belong to, and a mismatch on the main thread drops them.
 */
#include "platform/services/NetService.h"

#include "platform/services/RunLoop.h"
#include "platform/services/Timer.h"

namespace platform {

NetService::NetService(std::string domain, std::string type, std::string name)
    : domain_(std::move(domain)), type_(std::move(type)), name_(std::move(name)) {}

NetService::~NetService() {
    if (timeout_) timeout_->invalidate();
}

bool NetService::isEqualTo(const NetService& other) const {
    return name_ == other.name_ && type_ == other.type_ && domain_ == other.domain_;
}

void NetService::postToDelegate(void (*report)(NetServiceDelegate&, const std::shared_ptr<NetService>&, int32_t),
                                int32_t errorCode) {
    // Held weakly, so a queued report does not prolong the service's life. The service must be
    // owned by a shared_ptr: otherwise this reference is empty and the report is dropped.
    std::weak_ptr<NetService> weakSelf = weak_from_this();
    RunLoop::main().post([weakSelf, report, errorCode] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) report(*delegate, self, errorCode);
    });
}

void NetService::resolveWithTimeout(double seconds) {
    if (resolving_) {
        postToDelegate([](NetServiceDelegate& d, const std::shared_ptr<NetService>& s, int32_t code) {
            d.netServiceDidNotResolve(s, code);
        }, kNetServicesActivityInProgress);
        return;
    }
    resolving_ = true;
    // The flag alone cannot tell two resolutions apart: a first one runs as 1, stop() makes it 2,
    // and the next runs as 3, so anything still carrying 1 is refused although resolving_ is true
    // again.
    const uint64_t generation = ++generation_;
    if (seconds > 0) {
        std::weak_ptr<NetService> weakSelf = weak_from_this();
        timeout_ = Timer::scheduledTimer(seconds, false, [weakSelf, generation](Timer&) {
            auto self = weakSelf.lock();
            if (!self || !self->resolving_ || self->generation_.load() != generation) return;
            // Ended before the delegate hears of it, so that the delegate can start a new
            // resolution from inside its callback.
            self->endResolution();
            if (auto delegate = self->delegate()) delegate->netServiceDidNotResolve(self, kNetServicesTimeoutError);
        });
    }
    // Comes last: a back end that reports from inside this call already finds the new generation
    // and the time-out in place.
    startResolving();
}

void NetService::stop() {
    if (!resolving_) return;
    endResolution();
    postToDelegate([](NetServiceDelegate& d, const std::shared_ptr<NetService>& s, int32_t) {
        d.netServiceDidStop(s);
    }, 0);
}

void NetService::endResolution() {
    resolving_ = false;
    ++generation_;
    if (timeout_) {
        timeout_->invalidate();
        timeout_.reset();
    }
    stopResolving();
}

void NetService::resolvedAddresses(std::vector<std::vector<uint8_t>> addresses) {
    std::weak_ptr<NetService> weakSelf = weak_from_this();
    // Taken when the back end reports, not when the block runs; a stop() between the two then
    // makes the numbers differ.
    const uint64_t generation = generation_.load();
    RunLoop::main().post([weakSelf, generation, addresses = std::move(addresses)]() mutable {
        auto self = weakSelf.lock();
        if (!self || !self->resolving_ || self->generation_.load() != generation) return;
        self->addresses_ = std::move(addresses);
        // A resolution ends with its first answer.
        self->endResolution();
        if (auto delegate = self->delegate()) delegate->netServiceDidResolveAddress(self);
    });
}

void NetService::failedToResolve(int32_t errorCode) {
    std::weak_ptr<NetService> weakSelf = weak_from_this();
    const uint64_t generation = generation_.load();
    RunLoop::main().post([weakSelf, generation, errorCode] {
        auto self = weakSelf.lock();
        if (!self || !self->resolving_ || self->generation_.load() != generation) return;
        self->endResolution();
        if (auto delegate = self->delegate()) delegate->netServiceDidNotResolve(self, errorCode);
    });
}

}  // namespace platform
