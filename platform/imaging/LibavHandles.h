#pragma once
// Owning handles of the libav (FFmpeg) objects that the picture and video
// readers make, each released by its library's own free function. Only made
// once LibavLibrary::get() has answered, so the library is there to free them.
#include "platform/imaging/LibavLibrary.h"
#include "platform/services/OwnedHandle.h"

namespace platform::libav {

inline void closeInput(AVFormatContext* f) { LibavLibrary::get()->avformat_close_input(&f); }
inline void freeCodec(AVCodecContext* c) { LibavLibrary::get()->avcodec_free_context(&c); }
inline void freePacket(AVPacket* p) { LibavLibrary::get()->av_packet_free(&p); }
inline void freeFrame(AVFrame* f) { LibavLibrary::get()->av_frame_free(&f); }
inline void freeScale(SwsContext* s) { LibavLibrary::get()->sws_freeContext(s); }

using FormatHandle = OwnedHandle<AVFormatContext, closeInput>;
using CodecHandle = OwnedHandle<AVCodecContext, freeCodec>;
using PacketHandle = OwnedHandle<AVPacket, freePacket>;
using FrameHandle = OwnedHandle<AVFrame, freeFrame>;
using ScaleHandle = OwnedHandle<SwsContext, freeScale>;

}  // namespace platform::libav
