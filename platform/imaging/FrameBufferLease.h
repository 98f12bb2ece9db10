#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/LibavLibrary.h"

namespace platform {

// The room a video decoder's pictures take in the process's decode budget.
// The lease is taken before the decoder opens, for what its reader expects to
// hold; installed on the decoder, it hands the decoder every picture buffer
// and counts it (with half as much again for the tables a decoder keeps
// beside each picture, such as motion vectors) while the decoder or a frame
// holds it. Past the room leased, more is taken without waiting, and a
// picture that finds none is refused, so the decoder fails rather than hold
// pictures the budget has no room for. The library keeps buffers given back
// for its next pictures, so the room held only grows, to the most the decoder
// held at once, until the lease ends. The lease must outlive the decoder and
// every frame of it.
class FrameBufferLease {
public:
    // Waits for room for `bytes` as DecodeBudget::acquire does; null when the
    // budget never has room for them or the decode is cancelled meanwhile.
    static std::unique_ptr<FrameBufferLease> acquire(uint64_t bytes);
    ~FrameBufferLease();
    FrameBufferLease(const FrameBufferLease&) = delete;
    FrameBufferLease& operator=(const FrameBufferLease&) = delete;

    // The decoder takes its picture buffers through the lease; before the
    // decoder opens.
    void install(AVCodecContext* codec);
    // Room for what the decoder keeps beside its pictures (a progressive
    // JPEG's coefficients), taken without waiting and held until the lease
    // ends; false when there is none now.
    bool reserve(uint64_t bytes);
    // The room held in the budget, and what the decoder's pictures count now.
    uint64_t heldBytes() const { return lease_.bytes(); }
    uint64_t picturesBytes() const { return pictures_.load(); }

private:
    explicit FrameBufferLease(DecodeBudget::Lease lease) : lease_(std::move(lease)) {}
    static int getBuffer(AVCodecContext* codec, AVFrame* frame, int flags);
    static void releaseBuffer(void* opaque, uint8_t* data);
    // Counts the bytes of a picture handed out; false when they find no room.
    bool admit(uint64_t bytes);

    DecodeBudget::Lease lease_;
    std::atomic<uint64_t> pictures_{0};
    uint64_t reserved_ = 0;
};

}  // namespace platform
