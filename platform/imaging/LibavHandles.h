#pragma once
// Owning handles of the libav (FFmpeg) objects that the picture and video
// readers make, each released by its library's own free function. Only made
// once LibavLibrary::get() has answered, so the library is there to free them.
#include <unistd.h>

#include <cstdint>

#include "platform/imaging/LibavLibrary.h"
#include "platform/services/OwnedHandle.h"

namespace platform::libav {

// An input read through a descriptor of ours (MediaInput) closes that
// descriptor and frees its reading context with it.
inline void closeInput(AVFormatContext* f) {
    const LibavLibrary* av = LibavLibrary::get();
    AVIOContext* io = f && (f->flags & AVFMT_FLAG_CUSTOM_IO) ? f->pb : nullptr;
    av->avformat_close_input(&f);
    if (!io) return;
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(io->opaque));
    av->av_free(io->buffer);
    av->avio_context_free(&io);
    if (fd >= 0) ::close(fd);
}
inline void freeCodec(AVCodecContext* c) { LibavLibrary::get()->avcodec_free_context(&c); }
inline void freePacket(AVPacket* p) { LibavLibrary::get()->av_packet_free(&p); }
inline void freeFrame(AVFrame* f) { LibavLibrary::get()->av_frame_free(&f); }
inline void freeScale(SwsContext* s) { LibavLibrary::get()->sws_freeContext(s); }
inline void freeParameters(AVCodecParameters* p) { LibavLibrary::get()->avcodec_parameters_free(&p); }
inline void freeBuffer(AVBufferRef* b) { LibavLibrary::get()->av_buffer_unref(&b); }

using FormatHandle = OwnedHandle<AVFormatContext, closeInput>;
using CodecHandle = OwnedHandle<AVCodecContext, freeCodec>;
using PacketHandle = OwnedHandle<AVPacket, freePacket>;
using FrameHandle = OwnedHandle<AVFrame, freeFrame>;
using ScaleHandle = OwnedHandle<SwsContext, freeScale>;
using ParametersHandle = OwnedHandle<AVCodecParameters, freeParameters>;
using BufferHandle = OwnedHandle<AVBufferRef, freeBuffer>;

}  // namespace platform::libav
