#pragma once
// The few FFmpeg functions the video reader, the BMP decoder and the export
// session call,
// resolved from the libraries when first needed rather than linked: those
// libraries pull in well over a hundred others, and loading them at start-up
// would slow every process that never reads a video.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace platform {

// X(name) for every function used; each becomes a member pointer of the
// library's own type.
#define QUILL_LIBAV_FUNCTIONS(X)                                                                    \
    X(av_log_set_level) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_frame_move_ref) \
    X(av_rescale_q) X(av_display_rotation_get) X(av_dict_set) X(av_dict_free) X(av_dict_get)      \
    X(avcodec_find_decoder) X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2)      \
    X(avcodec_parameters_to_context) X(avcodec_send_packet) X(avcodec_receive_frame)                \
    X(avcodec_flush_buffers) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_new_packet) \
    X(avformat_open_input) X(avformat_close_input) X(avformat_find_stream_info) X(av_find_best_stream) \
    X(av_read_frame) X(av_seek_frame) X(av_stream_get_side_data) X(av_packet_get_side_data)         \
    X(sws_getContext) X(sws_scale) X(sws_freeContext)                                               \
    X(avformat_alloc_output_context2) X(avformat_free_context) X(avformat_new_stream)                 \
    X(avformat_query_codec) X(avcodec_parameters_copy) X(avformat_write_header)                      \
    X(av_interleaved_write_frame) X(av_write_trailer) X(av_packet_rescale_ts) X(avio_alloc_context)  \
    X(avio_context_free) X(avio_flush) X(av_malloc) X(av_free) X(avformat_alloc_context)                \
    X(avcodec_parameters_alloc) X(avcodec_parameters_free) X(avcodec_default_get_buffer2)           \
    X(av_buffer_create) X(av_buffer_alloc) X(av_buffer_ref) X(av_buffer_unref) X(av_buffer_is_writable)

class LibavLibrary {
public:
    // The loaded functions, or null when a library or one of its functions
    // is missing (the callers then read no video and no BMP). Loaded once;
    // the libraries stay loaded for the life of the process, with the log
    // quietened.
    static const LibavLibrary* get();

#define QUILL_LIBAV_MEMBER(name) decltype(&::name) name = nullptr;
    QUILL_LIBAV_FUNCTIONS(QUILL_LIBAV_MEMBER)
#undef QUILL_LIBAV_MEMBER

private:
    bool load();
};

}  // namespace platform
