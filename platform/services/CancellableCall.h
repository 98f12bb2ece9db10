#pragma once

namespace platform {

// A request in flight that its owner may ask to end: a web service call, a
// transfer of a cloud client, a download reader. Whoever keeps one to cancel
// it later keeps it as this, whatever its kind.
class CancellableCall {
public:
    virtual ~CancellableCall() = default;
    // Asks the request to end; how and when it reports its end is the
    // request's own rule.
    virtual void cancel() = 0;
};

}  // namespace platform
