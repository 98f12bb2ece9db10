#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/LibavLibrary.h"

namespace platform {

// What the media probe answers of a song or video file it opened for a
// conversation of packets (MediaDemuxService): the container's duration and
// creation date, and each stream's kind, timing, turn and codec parameters
// (with their extra data), so that the application sets up its decoders and
// the export's streams without opening the file itself. Tracks are the
// probe's answer: the application treats them as outside input and checks
// what it uses (sizes, time bases) before a library sees it.
class MediaTracks {
public:
    struct Track {
        int type = AVMEDIA_TYPE_UNKNOWN;  // AVMediaType
        bool attachedPicture = false;     // a cover, not moving pictures
        int timeBaseNum = 0, timeBaseDen = 0;
        int64_t startTime = AV_NOPTS_VALUE;  // in the time base
        int64_t duration = AV_NOPTS_VALUE;
        // Counter-clockwise degrees of the display matrix; none without one.
        std::optional<double> rotation;
        // The codec parameters that decoders and muxers read.
        int codecId = AV_CODEC_ID_NONE;
        uint32_t codecTag = 0;
        int format = -1;
        int64_t bitRate = 0;
        int bitsPerCodedSample = 0, bitsPerRawSample = 0, profile = 0, level = 0;
        int width = 0, height = 0;
        int sampleAspectNum = 0, sampleAspectDen = 1;
        int fieldOrder = 0, colorRange = 0, colorPrimaries = 0, colorTrc = 0, colorSpace = 0, chromaLocation = 0;
        int videoDelay = 0;
        int channelOrder = 0, channels = 0;
        uint64_t channelMask = 0;
        int sampleRate = 0, blockAlign = 0, frameSize = 0;
        int initialPadding = 0, trailingPadding = 0, seekPreroll = 0;
        std::string extradata;

        bool isAudio() const { return type == AVMEDIA_TYPE_AUDIO; }
        // Moving pictures; a cover does not count.
        bool isVideo() const { return type == AVMEDIA_TYPE_VIDEO && !attachedPicture; }
        bool timeBaseValid() const { return timeBaseNum > 0 && timeBaseDen > 0; }
        AVRational timeBase() const { return AVRational{timeBaseNum, timeBaseDen}; }
        // Writes the parameters into the library's (whose extra data it
        // replaces); false when out of memory.
        bool fillParameters(const LibavLibrary& av, AVCodecParameters* into) const;
    };

    bool opened = false;
    std::string reason;
    std::string container;
    int64_t durationMicroseconds = -1;  // -1 when the file does not say
    std::string creationTime;           // the container's "creation_time", as written
    int bestVideo = -1;                 // the library's choice among the streams
    int bestDecodableVideo = -1;        // the same among those it has a decoder for
    std::vector<Track> tracks;

    static constexpr size_t kMaxTracks = 4096;
    static constexpr size_t kMaxExtradata = 1u << 20;
    static constexpr size_t kMaxTextBytes = 256;

    // The probe's side: what the opened file holds.
    static MediaTracks of(const LibavLibrary& av, const AVFormatContext* format);

    std::string payload() const;
    static std::optional<MediaTracks> fromPayload(const std::string& payload);
};

}  // namespace platform
