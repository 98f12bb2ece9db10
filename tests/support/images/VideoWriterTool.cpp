// Writes the test video of the image fixtures: `seconds` seconds of MPEG-4
// at ten frames a second, red, green, blue, then white, one colour a second;
// or a test song: AAC (in an MPEG-4 file) or MP3, a tone or silence,
// optionally encrypted by the MPEG-4 writer's CENC (AES-CTR) scheme, with
// tags (key=value, bytes as given) and a cover picture (a PNG or JPEG file);
// or 16-bit PCM; in the codec's own container or one that is named.
// A tool of its own so that the test executables do not link the video
// libraries. Usage: quill_video_writer <path> <seconds> <width> <height> [creation_time]
//                   quill_video_writer --audio <path> <seconds> aac|mp3|pcm_s16le|pcm_s16be tone|silent
//                                      [encrypt] [format=NAME] [--tag key=value]... [--cover picture]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "quill_video_writer: %s\n", what);
    std::exit(1);
}

// Writes every packet the encoder has ready into the file.
void writePackets(AVFormatContext* format, AVStream* stream, AVCodecContext* ctx, AVPacket* packet) {
    while (avcodec_receive_packet(ctx, packet) >= 0) {
        // A video frame lasts one tick of the encoder's time base; without it
        // the container ends the video at the last frame's start, a tenth of a
        // second short of the length asked for.
        if (ctx->codec_type == AVMEDIA_TYPE_VIDEO && packet->duration == 0) packet->duration = 1;
        av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
        packet->stream_index = stream->index;
        av_interleaved_write_frame(format, packet);
    }
}

// Flushes the encoder, ends the file and frees everything.
void finishFile(AVFormatContext* format, AVStream* stream, AVCodecContext* ctx, AVPacket* packet, AVFrame* frame) {
    avcodec_send_frame(ctx, nullptr);
    writePackets(format, stream, ctx, packet);
    av_write_trailer(format);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

void writeVideo(const std::string& path, int seconds, int width, int height, const char* creationTime) {
    AVFormatContext* format = nullptr;
    require(avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()) >= 0, "video format");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    require(codec, "mpeg4 encoder");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 10};
    ctx->framerate = AVRational{10, 1};
    ctx->gop_size = 10;
    ctx->bit_rate = 400000;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    require(avcodec_open2(ctx, codec, nullptr) >= 0, "video codec");
    avcodec_parameters_from_context(stream->codecpar, ctx);
    stream->time_base = ctx->time_base;
    // The container's "creation_time" tag, when one is given.
    if (creationTime) av_dict_set(&format->metadata, "creation_time", creationTime, 0);
    require(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "video file");
    require(avformat_write_header(format, nullptr) >= 0, "video header");
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // Y, U, V of red, green, blue and white.
    const int yuv[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};
    auto drain = [&] { writePackets(format, stream, ctx, packet); };
    for (int i = 0; i < seconds * 10; ++i) {
        av_frame_make_writable(frame);
        const int* c = yuv[std::min(i / 10, 3)];
        for (int y = 0; y < height; ++y) std::memset(frame->data[0] + y * frame->linesize[0], c[0], size_t(width));
        for (int y = 0; y < height / 2; ++y) {
            std::memset(frame->data[1] + y * frame->linesize[1], c[1], size_t(width / 2));
            std::memset(frame->data[2] + y * frame->linesize[2], c[2], size_t(width / 2));
        }
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    finishFile(format, stream, ctx, packet, frame);
}

struct AudioExtras {
    bool encrypt = false;
    std::string container;  // the muxer; empty: the codec's own
    std::vector<std::pair<std::string, std::string>> tags;
    std::string coverPath;
};

// The cover picture as an attached-picture stream of its own (PNG or JPEG,
// told by its first bytes); written once, before the samples.
AVStream* addCover(AVFormatContext* format, const std::vector<uint8_t>& picture) {
    AVStream* cover = avformat_new_stream(format, nullptr);
    require(cover, "cover stream");
    const bool png = picture.size() > 4 && picture[0] == 0x89 && picture[1] == 'P';
    cover->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    cover->codecpar->codec_id = png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG;
    cover->codecpar->width = 1;
    cover->codecpar->height = 1;
    cover->disposition = AV_DISPOSITION_ATTACHED_PIC;
    cover->time_base = AVRational{1, 90000};
    return cover;
}

void writeAudio(const std::string& path, int seconds, const std::string& codecName, bool silent,
                const AudioExtras& extras) {
    const bool encrypt = extras.encrypt;
    const bool mp3 = codecName == "mp3";
    const AVCodecID codecId = mp3 ? AV_CODEC_ID_MP3
                              : codecName == "pcm_s16le" ? AV_CODEC_ID_PCM_S16LE
                              : codecName == "pcm_s16be" ? AV_CODEC_ID_PCM_S16BE
                                                         : AV_CODEC_ID_AAC;
    const std::string muxer = !extras.container.empty()          ? extras.container
                              : mp3                              ? "mp3"
                              : codecId == AV_CODEC_ID_PCM_S16LE ? "wav"
                              : codecId == AV_CODEC_ID_PCM_S16BE ? "aiff"
                                                                 : "mp4";
    AVFormatContext* format = nullptr;
    require(avformat_alloc_output_context2(&format, nullptr, muxer.c_str(), path.c_str()) >= 0, "audio format");
    const AVCodec* codec = avcodec_find_encoder(codecId);
    require(codec, "audio encoder");
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // Small: 22.05 kHz mono at a low bit rate (the 200 s silent song stays
    // a few kilobytes).
    ctx->sample_rate = 22050;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = 32000;
    ctx->time_base = AVRational{1, ctx->sample_rate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    require(avcodec_open2(ctx, codec, nullptr) >= 0, "audio codec");
    avcodec_parameters_from_context(stream->codecpar, ctx);
    stream->time_base = ctx->time_base;
    for (const auto& [key, value] : extras.tags) av_dict_set(&format->metadata, key.c_str(), value.c_str(), 0);
    std::vector<uint8_t> picture;
    AVStream* cover = nullptr;
    if (!extras.coverPath.empty()) {
        std::ifstream in(extras.coverPath, std::ios::binary);
        picture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        require(!picture.empty(), "cover picture");
        cover = addCover(format, picture);
    }
    require(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "audio file");
    AVDictionary* options = nullptr;
    if (encrypt) {
        av_dict_set(&options, "encryption_scheme", "cenc-aes-ctr", 0);
        av_dict_set(&options, "encryption_key", "00112233445566778899aabbccddeeff", 0);
        av_dict_set(&options, "encryption_kid", "ffeeddccbbaa99887766554433221100", 0);
    }
    if (mp3) av_dict_set(&options, "id3v2_version", "3", 0);
    require(avformat_write_header(format, &options) >= 0, "audio header");
    av_dict_free(&options);
    if (cover) {
        AVPacket* pic = av_packet_alloc();
        require(av_new_packet(pic, int(picture.size())) >= 0, "cover packet");
        std::memcpy(pic->data, picture.data(), picture.size());
        pic->stream_index = cover->index;
        pic->flags |= AV_PKT_FLAG_KEY;
        pic->pts = pic->dts = 0;
        require(av_write_frame(format, pic) >= 0, "cover write");
        av_packet_free(&pic);
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = ctx->sample_fmt;
    frame->nb_samples = ctx->frame_size > 0 ? ctx->frame_size : 1024;  // PCM takes any count
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = ctx->sample_rate;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] { writePackets(format, stream, ctx, packet); };
    const int64_t total = int64_t(seconds) * ctx->sample_rate;
    for (int64_t done = 0; done < total; done += frame->nb_samples) {
        av_frame_make_writable(frame);
        for (int i = 0; i < frame->nb_samples; ++i) {
            const double t = double(done + i) / ctx->sample_rate;
            const double v = silent ? 0.0 : 0.3 * std::sin(2 * M_PI * 440 * t);
            if (ctx->sample_fmt == AV_SAMPLE_FMT_S16P || ctx->sample_fmt == AV_SAMPLE_FMT_S16)
                reinterpret_cast<int16_t*>(frame->data[0])[i] = int16_t(v * 32767);
            else if (ctx->sample_fmt == AV_SAMPLE_FMT_S32P || ctx->sample_fmt == AV_SAMPLE_FMT_S32)
                reinterpret_cast<int32_t*>(frame->data[0])[i] = int32_t(v * 2147483647.0);
            else
                reinterpret_cast<float*>(frame->data[0])[i] = float(v);
        }
        frame->pts = done;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    finishFile(format, stream, ctx, packet, frame);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    if (argc >= 6 && std::strcmp(argv[1], "--audio") == 0) {
        const int seconds = std::atoi(argv[3]);
        require(seconds >= 0, "bad length");  // 0: a song without samples
        const bool silent = std::strcmp(argv[5], "silent") == 0;
        AudioExtras extras;
        for (int i = 6; i < argc; ++i) {
            if (std::strcmp(argv[i], "encrypt") == 0) {
                extras.encrypt = true;
            } else if (std::strncmp(argv[i], "format=", 7) == 0) {
                extras.container = argv[i] + 7;
            } else if (std::strcmp(argv[i], "--tag") == 0 && i + 1 < argc) {
                const std::string tag = argv[++i];
                const size_t eq = tag.find('=');
                require(eq != std::string::npos, "tag without '='");
                extras.tags.emplace_back(tag.substr(0, eq), tag.substr(eq + 1));
            } else if (std::strcmp(argv[i], "--cover") == 0 && i + 1 < argc) {
                extras.coverPath = argv[++i];
            } else {
                require(false, "unknown audio option");
            }
        }
        writeAudio(argv[2], seconds, argv[4], silent, extras);
        return 0;
    }
    require(argc == 5 || argc == 6, "usage: quill_video_writer <path> <seconds> <width> <height> [creation_time]");
    const int seconds = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = std::atoi(argv[4]);
    require(seconds > 0 && width > 0 && height > 0, "bad size");
    writeVideo(argv[1], seconds, width, height, argc == 6 ? argv[5] : nullptr);
    return 0;
}
