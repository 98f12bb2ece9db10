/*
 * Counts a decoder's picture buffers against a leased share of the decode budget. Once installed,
 * the decoder's buffer callback lets the library allocate, admits the size, and wraps the first
 * buffer so that its release takes the count back. The wrapper points at the lease, which is why
 * the lease has to outlive the frames.
 */
#include "platform/imaging/FrameBufferLease.h"

#include <new>

namespace platform {
namespace {

// A picture buffer of the library's, handed to the decoder inside one of
// ours whose end gives back its count.
struct CountedBuffer {
    AVBufferRef* library;
    FrameBufferLease* lease;
    uint64_t counted;
};

}  // namespace

std::unique_ptr<FrameBufferLease> FrameBufferLease::acquire(uint64_t bytes) {
    auto lease = DecodeBudget::acquire(bytes);
    if (!lease) return nullptr;
    return std::unique_ptr<FrameBufferLease>(new FrameBufferLease(std::move(*lease)));
}

FrameBufferLease::~FrameBufferLease() = default;

void FrameBufferLease::install(AVCodecContext* codec) {
    codec->opaque = this;
    codec->get_buffer2 = &FrameBufferLease::getBuffer;
}

bool FrameBufferLease::reserve(uint64_t bytes) {
    if (!lease_.tryGrow(bytes)) return false;
    reserved_ += bytes;
    return true;
}

bool FrameBufferLease::admit(uint64_t bytes) {
    // fetch_add answers the old count, hence the second addition. With 10 reserved, 20 in pictures
    // and 15 asked for, the total is 45; a lease of 40 must grow by 5.
    const uint64_t now = reserved_ + pictures_.fetch_add(bytes) + bytes;
    if (now <= lease_.bytes() || lease_.tryGrow(now - lease_.bytes())) return true;
    pictures_.fetch_sub(bytes);
    return false;
}

int FrameBufferLease::getBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
    const LibavLibrary& av = *LibavLibrary::get();
    auto* self = static_cast<FrameBufferLease*>(codec->opaque);
    const int made = av.avcodec_default_get_buffer2(codec, frame, flags);
    if (made < 0) return made;
    uint64_t bytes = 0;
    for (const AVBufferRef* buffer : frame->buf)
        if (buffer) bytes += buffer->size;
    for (int i = 0; i < frame->nb_extended_buf; ++i) bytes += frame->extended_buf[i]->size;
    const uint64_t counted = bytes + bytes / 2;
    if (!frame->buf[0] || !self->admit(counted)) {
        av.av_frame_unref(frame);
        return AVERROR(ENOMEM);
    }
    // The first buffer carries the count for all of the frame's buffers, so one release callback
    // gives back the whole amount.
    auto* held = new (std::nothrow) CountedBuffer{frame->buf[0], self, counted};
    AVBufferRef* wrapper =
        held ? av.av_buffer_create(held->library->data, held->library->size, &FrameBufferLease::releaseBuffer, held, 0)
             : nullptr;
    if (!wrapper) {
        delete held;
        self->pictures_.fetch_sub(counted);
        av.av_frame_unref(frame);
        return AVERROR(ENOMEM);
    }
    // The library's own reference now lives in the counted record and is dropped by releaseBuffer.
    frame->buf[0] = wrapper;
    return 0;
}

void FrameBufferLease::releaseBuffer(void* opaque, uint8_t*) {
    auto* held = static_cast<CountedBuffer*>(opaque);
    held->lease->pictures_.fetch_sub(held->counted);
    LibavLibrary::get()->av_buffer_unref(&held->library);
    delete held;
}

}  // namespace platform
