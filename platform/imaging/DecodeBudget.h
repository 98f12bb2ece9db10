#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace platform {

// The memory that picture decodes of the whole process may hold at once:
// each decode leases what it will work in (its decoded pixels and the
// library's buffers) before it starts and gives it back when it ends, so
// thumbnails, pager pages, grids and video frames decoding side by side
// cannot add up past the budget. A decode waits for room; a decode on a
// worker that is cancelled while it waits gets none, and one larger than the
// whole budget never gets any. A video decoder, whose pictures are known only
// as it decodes, grows its lease as it takes them (FrameBufferLease).
class DecodeBudget {
public:
    // Enough for the largest picture Bitmap allows, decoded whole, and its
    // library's buffers besides.
    static constexpr uint64_t kBudgetBytes = 448ull * 1024 * 1024;

    // Room held until it is dropped.
    class Lease {
    public:
        Lease(Lease&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        uint64_t bytes() const { return bytes_; }
        // Holds that many bytes more when they fit now, without waiting: for
        // a decode that finds it needs more than it leased (a video decoder
        // keeping more pictures), which must not wait while it holds room
        // others may be waiting for.
        bool tryGrow(uint64_t more);

    private:
        friend class DecodeBudget;
        explicit Lease(uint64_t bytes) : bytes_(bytes) {}
        uint64_t bytes_ = 0;
    };

    // Waits until the bytes fit beside what other decodes hold; absent when
    // they never can, or when the calling worker is cancelled meanwhile.
    static std::optional<Lease> acquire(uint64_t bytes);
    // Room now or none, without waiting: for pixels a picture keeps for as
    // long as it lives (an animation's frames), which may do without.
    static std::optional<Lease> tryAcquire(uint64_t bytes);
    // Bytes held by decodes now.
    static uint64_t inUse();
    // Whether the decode running on this thread should stop: its worker has
    // been cancelled (a view that no longer wants the picture, or the
    // application's end), or the job it runs in was (see Cancellation).
    static bool cancelled();

    // For its life, decodes on the calling thread count as cancelled once
    // the flag is set, as they do when the worker is: for a job on a shared
    // worker (a thumbnail whose row or screen went away) that must stop
    // without ending the worker. Scopes nest; the innermost flag counts.
    class Cancellation {
    public:
        explicit Cancellation(const std::atomic<bool>& flag);
        ~Cancellation();
        Cancellation(const Cancellation&) = delete;
        Cancellation& operator=(const Cancellation&) = delete;
        // Whether a decode within the scope saw the flag set and stopped for
        // it (so what it answered is no failure of the picture's own).
        bool stoppedADecode() const { return stopped_; }

    private:
        friend class DecodeBudget;
        const std::atomic<bool>& flag_;
        Cancellation* outer_;
        bool stopped_ = false;
    };

private:
    static void release(uint64_t bytes);
};

}  // namespace platform
