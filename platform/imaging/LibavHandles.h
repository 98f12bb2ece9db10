#pragma once
// Owning handles of the libav (FFmpeg) objects that the picture and video
// readers make, each released by its library's own free function.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/services/OwnedHandle.h"

namespace platform::libav {

inline void closeInput(AVFormatContext* f) { avformat_close_input(&f); }
inline void freeCodec(AVCodecContext* c) { avcodec_free_context(&c); }
inline void freePacket(AVPacket* p) { av_packet_free(&p); }
inline void freeFrame(AVFrame* f) { av_frame_free(&f); }

using FormatHandle = OwnedHandle<AVFormatContext, closeInput>;
using CodecHandle = OwnedHandle<AVCodecContext, freeCodec>;
using PacketHandle = OwnedHandle<AVPacket, freePacket>;
using FrameHandle = OwnedHandle<AVFrame, freeFrame>;
using ScaleHandle = OwnedHandle<SwsContext, sws_freeContext>;

}  // namespace platform::libav
