#pragma once
#include "connectors/Http/CCloudWrapper.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

// The base of one web service's connector: the transfers and run ends of
// CCloudWrapper, and the browse state every service keeps alike: the browser
// and task of the latest browse operation and the number of the listing
// whose replies are still wanted. Delegate is the service's browse delegate,
// TaskT its task record. Main thread, except where a service reads
// currentListing on its client's thread.
template <class Delegate, class TaskT>
class CCloudConnector : public CCloudWrapper {
public:
    using Browser = std::shared_ptr<Delegate>;
    using Task = std::shared_ptr<TaskT>;
    using FileArray = typename Delegate::FileArray;

    std::weak_ptr<Delegate> controlDelegate() const { return controlDelegate_; }
    const Task& basedFileSysTask() const { return basedFileSysTask_; }

protected:
    using CCloudWrapper::CCloudWrapper;

    // A browse operation starts: its browser and task become the latest.
    void beginBrowse(const Browser& controller, const Task& task) {
        controlDelegate_ = controller;
        basedFileSysTask_ = task;
    }
    // A new listing replaces any still running: the number its replies carry.
    uint64_t beginListing() { return ++currentListing_; }
    // Whether the listing of that number is still the wanted one; a reply of
    // a listing that a newer one replaced belongs to a screen that no longer
    // shows it.
    bool isCurrentListing(uint64_t listing) const { return listing == currentListing_.load(); }

    template <class Derived>
    std::shared_ptr<Derived> selfAs() {
        return std::static_pointer_cast<Derived>(shared_from_this());
    }

    // The progress handler of a transfer call: the connector's own handler
    // with the extra values, for as long as the connector and the task live.
    template <class Derived, class... Extra>
    std::function<void(uint64_t done, uint64_t total)> progressTo(
        const Task& task, void (Derived::*handler)(const Task&, uint64_t, uint64_t, Extra...),
        std::type_identity_t<Extra>... extra) {
        std::weak_ptr<Derived> weak = selfAs<Derived>();
        std::weak_ptr<TaskT> weakTask = task;
        return [weak, weakTask, handler, extra...](uint64_t done, uint64_t total) {
            auto self = weak.lock();
            auto t = weakTask.lock();
            if (self && t) ((*self).*handler)(t, done, total, extra...);
        };
    }
    // The end handler of a transfer call: the connector's own handler with
    // the extra values, unless the connector is gone.
    template <class Derived, class Result, class... Extra>
    std::function<void(const Result& result)> replyTo(const Task& task,
                                                      void (Derived::*handler)(const Task&, const Result&, Extra...),
                                                      std::type_identity_t<Extra>... extra) {
        std::weak_ptr<Derived> weak = selfAs<Derived>();
        return [weak, task, handler, extra...](const Result& result) {
            if (auto self = weak.lock()) ((*self).*handler)(task, result, extra...);
        };
    }

private:
    std::weak_ptr<Delegate> controlDelegate_;
    Task basedFileSysTask_;
    std::atomic<uint64_t> currentListing_{0};
};
