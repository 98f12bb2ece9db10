/*
 * Carries the description of a file's streams between processes: of() copies it out of an opened
 * libav context, payload() writes it as one message, fromPayload() reads and checks that message,
 * and fillParameters() turns a track back into libav's codec parameters. Tracks keep the order of
 * the library's streams, so a track's index is its stream's index. The message holds no field
 * names, so writer and reader must agree on order and width. For the plain integers integers()
 * gives both the same list; the other fields have to be changed in payload() and fromPayload()
 * together.
 */
#include "platform/imaging/MediaTracks.h"

#include <cmath>
#include <cstring>

#include "platform/helper/HelperMessage.h"

namespace platform {
namespace {

std::optional<double> rotationOf(const LibavLibrary& av, const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit integers, 36 bytes; shorter side data would be read past its
    // end.
    if (!matrix || size < 9 * sizeof(int32_t)) return std::nullopt;
    const double degrees = av.av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // The library answers NaN for a matrix that cannot be turned into an angle, which counts here
    // as no rotation at all.
    if (std::isnan(degrees)) return std::nullopt;
    return degrees;
}

// The integer fields of a track, in the order of the message.
template <typename Track>
auto integers(Track& t) {
    // The tuple holds references, so the same list reads from a const track in payload() and
    // assigns to a mutable one in fromPayload(). Moving or adding an entry changes the message for
    // both sides.
    return std::tie(t.type, t.timeBaseNum, t.timeBaseDen, t.codecId, t.format, t.bitsPerCodedSample,
                    t.bitsPerRawSample, t.profile, t.level, t.width, t.height, t.sampleAspectNum, t.sampleAspectDen,
                    t.fieldOrder, t.colorRange, t.colorPrimaries, t.colorTrc, t.colorSpace, t.chromaLocation,
                    t.videoDelay, t.channelOrder, t.channels, t.sampleRate, t.blockAlign, t.frameSize,
                    t.initialPadding, t.trailingPadding, t.seekPreroll);
}

}  // namespace

// The old extra data is freed and its pointer and size cleared first, so a failed allocation
// leaves the parameters without extra data but consistent. The other fields are then still as they
// were.
bool MediaTracks::Track::fillParameters(const LibavLibrary& av, AVCodecParameters* into) const {
    av.av_free(into->extradata);
    into->extradata = nullptr;
    into->extradata_size = 0;
    if (!extradata.empty()) {
        // The buffer comes from the library's allocator because the library frees it with its own.
        // Decoders may read a little past the end, hence the zeroed padding, which extradata_size
        // does not count: with 64 bytes of padding, 40 bytes of extra data take 104 and the size
        // stays 40.
        auto* bytes = static_cast<uint8_t*>(av.av_malloc(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!bytes) return false;
        std::memcpy(bytes, extradata.data(), extradata.size());
        std::memset(bytes + extradata.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
        into->extradata = bytes;
        into->extradata_size = static_cast<int>(extradata.size());
    }
    into->codec_type = static_cast<AVMediaType>(type);
    into->codec_id = static_cast<AVCodecID>(codecId);
    into->codec_tag = codecTag;
    into->format = format;
    into->bit_rate = bitRate;
    into->bits_per_coded_sample = bitsPerCodedSample;
    into->bits_per_raw_sample = bitsPerRawSample;
    into->profile = profile;
    into->level = level;
    into->width = width;
    into->height = height;
    into->sample_aspect_ratio = AVRational{sampleAspectNum, sampleAspectDen};
    into->field_order = static_cast<AVFieldOrder>(fieldOrder);
    into->color_range = static_cast<AVColorRange>(colorRange);
    into->color_primaries = static_cast<AVColorPrimaries>(colorPrimaries);
    into->color_trc = static_cast<AVColorTransferCharacteristic>(colorTrc);
    into->color_space = static_cast<AVColorSpace>(colorSpace);
    into->chroma_location = static_cast<AVChromaLocation>(chromaLocation);
    into->video_delay = videoDelay;
    // A layout of its own order (a map of channels) goes as a count only.
    const bool native = channelOrder == AV_CHANNEL_ORDER_NATIVE || channelOrder == AV_CHANNEL_ORDER_AMBISONIC;
    into->ch_layout = AVChannelLayout{};
    // Stereo in native order keeps its order, count 2 and mask 3; three channels in a custom order
    // become an unspecified layout of 3. A count of zero or less gives an empty, unspecified
    // layout.
    into->ch_layout.order = channels <= 0 ? AV_CHANNEL_ORDER_UNSPEC
                                          : (native ? static_cast<AVChannelOrder>(channelOrder) : AV_CHANNEL_ORDER_UNSPEC);
    into->ch_layout.nb_channels = channels > 0 ? channels : 0;
    if (native && channels > 0) into->ch_layout.u.mask = channelMask;
#if FF_API_OLD_CHANNEL_LAYOUT
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The fields older muxers still read, agreeing with the layout.
    into->channels = into->ch_layout.nb_channels;
    // Zero tells readers of the old field that the layout is unknown, which is also the answer for
    // an ambisonic one.
    into->channel_layout = into->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? into->ch_layout.u.mask : 0;
#pragma GCC diagnostic pop
#endif
    into->sample_rate = sampleRate;
    into->block_align = blockAlign;
    into->frame_size = frameSize;
    into->initial_padding = initialPadding;
    into->trailing_padding = trailingPadding;
    into->seek_preroll = seekPreroll;
    return true;
}

MediaTracks MediaTracks::of(const LibavLibrary& av, const AVFormatContext* format) {
    MediaTracks answer;
    answer.opened = true;
    answer.container = format->iformat && format->iformat->name ? format->iformat->name : "";
    if (format->duration != AV_NOPTS_VALUE && format->duration >= 0) answer.durationMicroseconds = format->duration;
    if (const AVDictionaryEntry* tag = av.av_dict_get(format->metadata, "creation_time", nullptr, 0); tag && tag->value)
        answer.creationTime = std::string(tag->value).substr(0, kMaxTextBytes);
    auto* mutableFormat = const_cast<AVFormatContext*>(format);
    answer.bestVideo = av.av_find_best_stream(mutableFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = nullptr;
    // Asking with a place for the decoder makes the library pass over streams it cannot decode, so
    // this choice can differ from the one above.
    answer.bestDecodableVideo = av.av_find_best_stream(mutableFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    // The library reports no match as a negative error code, often far below -1. It is brought to
    // -1 here because fromPayload() refuses anything lower.
    if (answer.bestVideo < 0) answer.bestVideo = -1;
    if (answer.bestDecodableVideo < 0 || !decoder) answer.bestDecodableVideo = -1;
    // Covers and streams of other kinds get a track too; leaving one out would shift the indexes
    // that bestVideo and bestDecodableVideo refer to.
    for (unsigned i = 0; i < format->nb_streams && i < kMaxTracks; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        Track t;
        t.type = p->codec_type;
        t.attachedPicture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        t.timeBaseNum = stream->time_base.num;
        t.timeBaseDen = stream->time_base.den;
        t.startTime = stream->start_time;
        t.duration = stream->duration;
        t.rotation = rotationOf(av, stream);
        t.codecId = p->codec_id;
        t.codecTag = p->codec_tag;
        t.format = p->format;
        t.bitRate = p->bit_rate;
        t.bitsPerCodedSample = p->bits_per_coded_sample;
        t.bitsPerRawSample = p->bits_per_raw_sample;
        t.profile = p->profile;
        t.level = p->level;
        t.width = p->width;
        t.height = p->height;
        t.sampleAspectNum = p->sample_aspect_ratio.num;
        t.sampleAspectDen = p->sample_aspect_ratio.den;
        t.fieldOrder = p->field_order;
        t.colorRange = p->color_range;
        t.colorPrimaries = p->color_primaries;
        t.colorTrc = p->color_trc;
        t.colorSpace = p->color_space;
        t.chromaLocation = p->chroma_location;
        t.videoDelay = p->video_delay;
        t.channelOrder = p->ch_layout.order;
        t.channels = p->ch_layout.nb_channels;
        // The mask shares a union with the pointer to a custom order's channel map, so it is read
        // only for the orders that use it as a mask.
        t.channelMask = p->ch_layout.order == AV_CHANNEL_ORDER_NATIVE || p->ch_layout.order == AV_CHANNEL_ORDER_AMBISONIC
                            ? p->ch_layout.u.mask
                            : 0;
        t.sampleRate = p->sample_rate;
        t.blockAlign = p->block_align;
        t.frameSize = p->frame_size;
        t.initialPadding = p->initial_padding;
        t.trailingPadding = p->trailing_padding;
        t.seekPreroll = p->seek_preroll;
        // Extra data over the limit is left out whole rather than cut, since fromPayload() would
        // refuse the entire message for it. The track itself stays.
        if (p->extradata && p->extradata_size > 0 && size_t(p->extradata_size) <= kMaxExtradata)
            t.extradata.assign(reinterpret_cast<const char*>(p->extradata), size_t(p->extradata_size));
        answer.tracks.push_back(std::move(t));
    }
    return answer;
}

std::string MediaTracks::payload() const {
    HelperMessage::Writer out;
    out.u8(opened ? 1 : 0);
    out.text(reason);
    out.text(container);
    out.i64(durationMicroseconds);
    out.text(creationTime);
    out.i32(bestVideo);
    out.i32(bestDecodableVideo);
    out.u32(static_cast<uint32_t>(tracks.size()));
    for (const Track& t : tracks) {
        // The comma fold runs from left to right, so the integers are written in the order of the
        // list.
        std::apply([&](const auto&... field) { (out.i32(int32_t(field)), ...); }, integers(t));
        out.u8(t.attachedPicture ? 1 : 0);
        out.u32(t.codecTag);
        out.i64(t.startTime);
        out.i64(t.duration);
        // The flag tells a track without a matrix from one turned by 0 degrees. The number is
        // written in both cases, so the fields after it keep their place.
        out.u8(t.rotation ? 1 : 0);
        out.f64(t.rotation.value_or(0.0));
        out.i64(t.bitRate);
        out.i64(static_cast<int64_t>(t.channelMask));
        out.text(t.extradata);
    }
    return out.take();
}

std::optional<MediaTracks> MediaTracks::fromPayload(const std::string& payload) {
    HelperMessage::Reader in(payload);
    MediaTracks answer;
    answer.opened = in.u8() != 0;
    answer.reason = in.text();
    answer.container = in.text();
    answer.durationMicroseconds = in.i64();
    answer.creationTime = in.text();
    answer.bestVideo = in.i32();
    answer.bestDecodableVideo = in.i32();
    const uint32_t count = in.u32();
    // The count is checked before the resize, so a damaged message cannot ask for billions of
    // tracks.
    if (!in.ok() || count > kMaxTracks) return std::nullopt;
    answer.tracks.resize(count);
    for (Track& t : answer.tracks) {
        std::apply([&](auto&... field) { ((field = static_cast<std::remove_reference_t<decltype(field)>>(in.i32())), ...); },
                   integers(t));
        t.attachedPicture = in.u8() != 0;
        t.codecTag = in.u32();
        t.startTime = in.i64();
        t.duration = in.i64();
        const bool rotated = in.u8() != 0;
        const double degrees = in.f64();
        // An angle that is not finite is dropped and the track kept, as if it had no matrix.
        if (rotated && std::isfinite(degrees)) t.rotation = degrees;
        t.bitRate = in.i64();
        t.channelMask = static_cast<uint64_t>(in.i64());
        t.extradata = in.text();
        // Checked after each track, so a message that ends early is refused at the first
        // incomplete one.
        if (!in.ok() || t.extradata.size() > kMaxExtradata) return std::nullopt;
    }
    // An index is -1 for no stream or names a track that was read: with two tracks, -1, 0 and 1
    // pass and 2 is refused. With no tracks only -1 passes.
    const auto inRange = [&](int index) { return index >= -1 && index < int(count); };
    if (!in.ok() || !inRange(answer.bestVideo) || !inRange(answer.bestDecodableVideo)) return std::nullopt;
    return answer;
}

}  // namespace platform
