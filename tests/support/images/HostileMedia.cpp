/*
 * Builds QuickTime, MP4, M4A and CAF files as byte vectors for media tests. Small helpers write
 * big-endian numbers and wrap bodies in sized boxes; the table helpers state a sample count in a
 * single entry, so a few bytes can declare millions of samples. The public functions join these
 * pieces into whole files, one of them written straight to disk. Where true chunk offsets are
 * needed, the movie box is built twice: once to learn its size and once with the offsets that
 * follow from it.
 */
#include "HostileMedia.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string_view>

namespace quilltest::images {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low `bytes` bytes of the value, most significant first: be(out, 0x1234, 4) appends
// 00 00 12 34. Higher bits are dropped silently, so the value must fit.
void be(Bytes& out, uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}
Bytes u32s(std::initializer_list<uint64_t> values) {
    Bytes out;
    for (uint64_t v : values) be(out, v, 4);
    return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
// The size field counts its own 8-byte header, so an empty body gives size 8. The type must have
// exactly four characters, because the size allows for no other length.
Bytes box(std::string_view type, const Bytes& body) {
    Bytes out;
    be(out, 8 + body.size(), 4);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
// A box with version 0 and no flags before its fields.
Bytes full(std::string_view type, const Bytes& fields) { return box(type, cat({u32s({0}), fields})); }
Bytes fourcc(std::string_view code) { return Bytes(code.begin(), code.end()); }
Bytes zeros(size_t n) { return Bytes(n, 0); }

constexpr uint32_t kMovieScale = 1000;
constexpr uint32_t kRate = 48000;

Bytes matrix() { return u32s({0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000}); }
// The duration is in units of kMovieScale, so 1000 is one second. The callers pass as nextTrack
// the number one above their highest track.
Bytes mvhd(uint64_t duration, uint32_t nextTrack) {
    return full("mvhd", cat({u32s({0, 0, kMovieScale, uint32_t(duration), 0x10000}), {0x01, 0x00}, zeros(10), matrix(),
                             zeros(24), u32s({nextTrack})}));
}
// Uses box rather than full because the first word carries flags besides version 0: 3 marks the
// track as enabled and part of the movie. Width and height are 16.16 fixed point, so 16 becomes
// 0x100000.
Bytes tkhd(uint32_t id, uint64_t duration, bool video, uint32_t width = 16, uint32_t height = 16) {
    const Bytes layerGroupVolume{0, 0, 0, 0, uint8_t(video ? 0 : 1), 0, 0, 0};
    return box("tkhd", cat({u32s({0x000003, 0, 0, id, 0, uint32_t(duration)}), zeros(8), layerGroupVolume, matrix(),
                            u32s({video ? width << 16 : 0, video ? height << 16 : 0})}));
}
// Counts in the track's own scale, unlike mvhd and tkhd: a second of sound is 48000 here and 1000
// there.
Bytes mdhd(uint32_t scale, uint64_t duration) {
    return full("mdhd", cat({u32s({0, 0, scale, uint32_t(duration)}), {0x55, 0xC4, 0x00, 0x00}}));
}
Bytes hdlr(std::string_view component, std::string_view type) {
    return full("hdlr", cat({fourcc(component), fourcc(type), zeros(12), {0}}));
}
Bytes dinf() { return box("dinf", full("dref", cat({u32s({1}), full("alis", {})}))); }
// A sound sample description of QuickTime's first version.
Bytes soundEntry(std::string_view codec, uint16_t channels, uint16_t bits, const Bytes& extension = {}) {
    return box(codec, cat({zeros(6), {0, 1}, zeros(8), {uint8_t(channels >> 8), uint8_t(channels), uint8_t(bits >> 8),
                                                         uint8_t(bits)},
                           zeros(4), u32s({kRate << 16}), extension}));
}
// A picture sample description: the codec, the size and the bits a pixel.
Bytes videoEntry(std::string_view codec, uint16_t width, uint16_t height, uint8_t depth) {
    return box(codec, cat({zeros(6), {0, 1}, zeros(16),
                           {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)},
                           u32s({0x480000, 0x480000, 0}), {0, 1}, zeros(32), {0, depth, 0xFF, 0xFF}}));
}
Bytes rawVideoEntry() { return videoEntry("raw ", 16, 16, 24); }
Bytes stsd(const Bytes& entry) { return full("stsd", cat({u32s({1}), entry})); }
Bytes stts(uint64_t count, uint32_t delta) { return full("stts", u32s({1, count, delta})); }
// The single entry starts at chunk 1 and holds for the later chunks too, so the samples it
// declares are perChunk times the number of offsets in stco.
Bytes stsc(uint64_t perChunk) { return full("stsc", u32s({1, 1, perChunk, 1})); }
// A size other than zero applies to all samples and no table of sizes follows, so the box stays 20
// bytes whatever count it declares.
Bytes stsz(uint32_t size, uint64_t count) { return full("stsz", u32s({size, count})); }
Bytes stco(const std::vector<uint64_t>& offsets) {
    Bytes fields = u32s({offsets.size()});
    for (uint64_t at : offsets) be(fields, at, 4);
    return full("stco", fields);
}
// An AAC sample description: 48 kHz mono, AAC-LC.
Bytes aacEntry() {
    const Bytes config{0x11, 0x88};
    const Bytes decoderSpecific = cat({{0x05, uint8_t(config.size())}, config});
    // The 13 bytes are the two given here, three zero bytes and two 32-bit rates. With the 4 bytes
    // of decoderSpecific the length is 17; a single length byte serves up to 127.
    const Bytes decoderConfig = cat({{0x04, uint8_t(13 + decoderSpecific.size()), 0x40, 0x15}, zeros(3),
                                     u32s({128000, 128000}), decoderSpecific});
    const Bytes descriptor = cat({{0x03, uint8_t(3 + decoderConfig.size() + 3), 0x00, 0x01, 0x00}, decoderConfig,
                                  {0x06, 0x01, 0x02}});
    return soundEntry("mp4a", 1, 16, full("esds", descriptor));
}

// A picture track whose media time scale is a nanosecond.
Bytes nanosecondVideoTrack(uint32_t id, uint64_t frames, uint16_t width, uint16_t height, const Bytes& stbl) {
    // With this scale and an stts delta of 1, frame n lies at n nanoseconds, and the media
    // duration equals the frame count.
    return box("trak", cat({tkhd(id, 0, true, width, height),
                            box("mdia", cat({mdhd(1'000'000'000, frames), hdlr("mhlr", "vide"),
                                             box("minf", cat({full("vmhd", zeros(8)), hdlr("dhlr", "alis"), dinf(),
                                                              stbl}))}))}));
}
Bytes soundTrack(uint32_t id, uint64_t samples, const Bytes& stbl, const Bytes& extra = {}) {
    const uint64_t duration = samples * kMovieScale / kRate;
    return box("trak", cat({tkhd(id, duration, false), extra,
                            box("mdia", cat({mdhd(kRate, samples), hdlr("mhlr", "soun"),
                                             box("minf", cat({full("smhd", u32s({0})), dinf(), stbl}))}))}));
}

}  // namespace

// The file is ftyp, moov and mdat in that order, with the sound ahead of the pictures in mdat. Two
// seconds with video hold 192,000 sound bytes and 1,536 picture bytes: the sound chunks start 0
// and 96,000 bytes into the data, the pictures at 192,000 and 192,768.
std::vector<uint8_t> pcmMovieBytes(int seconds, bool withVideo) {
    const uint64_t samples = uint64_t(seconds) * kRate;
    const uint64_t soundBytes = samples * 2;
    const uint64_t videoBytes = withVideo ? uint64_t(seconds) * 16 * 16 * 3 : 0;
    const Bytes ftyp = box("ftyp", cat({fourcc("qt  "), u32s({0x200}), fourcc("qt  ")}));
    // The movie box's size does not depend on the offsets written into it.
    auto moovFor = [&](uint64_t dataStart) {
        std::vector<uint64_t> soundChunks, videoChunks;
        for (int s = 0; s < seconds; ++s) soundChunks.push_back(dataStart + uint64_t(s) * kRate * 2);
        for (int s = 0; s < seconds; ++s) videoChunks.push_back(dataStart + soundBytes + uint64_t(s) * 16 * 16 * 3);
        const Bytes soundStbl = box("stbl", cat({stsd(soundEntry("sowt", 1, 16)), stts(samples, 1), stsc(kRate),
                                                 stsz(2, samples), stco(soundChunks)}));
        const Bytes sound = box("trak", cat({tkhd(1, uint64_t(seconds) * kMovieScale, false),
                                             box("mdia", cat({mdhd(kRate, samples), hdlr("mhlr", "soun"),
                                                              box("minf", cat({full("smhd", u32s({0})),
                                                                               hdlr("dhlr", "alis"), dinf(),
                                                                               soundStbl}))}))}));
        Bytes tracks = sound;
        if (withVideo) {
            const Bytes videoStbl = box("stbl", cat({stsd(rawVideoEntry()), stts(uint64_t(seconds), 1), stsc(1),
                                                     stsz(16 * 16 * 3, uint64_t(seconds)), stco(videoChunks)}));
            tracks = cat({tracks, box("trak", cat({tkhd(2, uint64_t(seconds) * kMovieScale, true),
                                                    box("mdia", cat({mdhd(1, uint64_t(seconds)), hdlr("mhlr", "vide"),
                                                                     box("minf", cat({full("vmhd", zeros(8)),
                                                                                      hdlr("dhlr", "alis"), dinf(),
                                                                                      videoStbl}))}))}))});
        }
        return box("moov", cat({mvhd(uint64_t(seconds) * kMovieScale, withVideo ? 3 : 2), tracks}));
    };
    // The 8 added below is the mdat header, which stands between the movie box and the first
    // sample.
    const size_t moovSize = moovFor(0).size();
    const uint64_t dataStart = ftyp.size() + moovSize + 8;
    Bytes out = cat({ftyp, moovFor(dataStart)});
    be(out, 8 + soundBytes + videoBytes, 4);
    out.insert(out.end(), {'m', 'd', 'a', 't'});
    out.resize(out.size() + soundBytes, 0);
    for (uint64_t i = 0; i < videoBytes; ++i) out.push_back(uint8_t(i * 7));
    return out;
}

std::vector<uint8_t> editListSong() {
    constexpr uint64_t kSamples = 1'400'000;
    const uint64_t duration = kSamples * 1024 * kMovieScale / kRate;
    Bytes edits = u32s({64});
    // An entry is the duration, the start in the media (0) and the rate 1.0. That is 12 bytes, so
    // the 64 entries cost 768 bytes while each plays the whole track again.
    for (int i = 0; i < 64; ++i) edits = cat({edits, u32s({duration, 0, 0x10000})});
    const Bytes stbl = box("stbl", cat({stsd(aacEntry()), stts(kSamples, 1024), stsc(kSamples), stsz(1, kSamples),
                                        stco({0})}));
    const Bytes trak = box("trak", cat({tkhd(1, duration, false), box("edts", full("elst", edits)),
                                        box("mdia", cat({mdhd(kRate, kSamples * 1024), hdlr("mhlr", "soun"),
                                                         box("minf", cat({full("smhd", u32s({0})), dinf(), stbl}))}))}));
    return cat({box("ftyp", cat({fourcc("M4A "), u32s({0}), fourcc("M4A "), fourcc("isom")})),
                box("moov", cat({mvhd(duration, 2), trak})), box("mdat", zeros(1024))});
}

std::vector<uint8_t> pcmChunksMovie(bool withHandlers) {
    constexpr uint64_t kPerChunk = (1ull << 31) - 1024;
    std::vector<uint64_t> chunks(40, 0);
    // The time and size tables declare one chunk's worth of samples, while stsc and the 40 offsets
    // together declare 85,899,304,960. The offsets are all 0, so the chunks need no data of their
    // own.
    const Bytes stbl = box("stbl", cat({stsd(soundEntry("sowt", 1, 16)), stts(kPerChunk, 1), stsc(kPerChunk),
                                        stsz(2, kPerChunk), stco(chunks)}));
    const Bytes minf = box("minf", cat({full("smhd", u32s({0})), withHandlers ? hdlr("dhlr", "alis") : Bytes{}, dinf(),
                                        stbl}));
    const Bytes mdia = box("mdia", cat({mdhd(kRate, kPerChunk), withHandlers ? hdlr("mhlr", "soun") : Bytes{}, minf}));
    const Bytes trak = box("trak", cat({tkhd(1, 1000, false), mdia}));
    return cat({box("ftyp", cat({fourcc("qt  "), u32s({0x200}), fourcc("qt  ")})), box("moov", cat({mvhd(1000, 2), trak})),
                box("mdat", zeros(64))});
}

std::vector<uint8_t> tablesInTrackReference() {
    constexpr uint64_t kSamples = 60'000'000;
    // The sample tables come after the media box, inside the reference.
    const Bytes tables = cat({stts(kSamples, 1024), stsc(kSamples), stsz(1, kSamples), stco({0})});
    const Bytes trak = soundTrack(1, 1024, box("stbl", stsd(aacEntry())), {});
    Bytes withReference(trak.begin(), trak.end());
    const Bytes reference = box("tref", tables);
    withReference.insert(withReference.end(), reference.begin(), reference.end());
    const uint64_t size = withReference.size();
    // The reference was appended behind a finished trak box. Its first four bytes must be raised
    // to the new size, or the reference would be read as a sibling of the track and not as its
    // child.
    for (int i = 0; i < 4; ++i) withReference[i] = uint8_t(size >> (24 - 8 * i));
    return cat({box("ftyp", cat({fourcc("M4A "), u32s({0}), fourcc("M4A "), fourcc("isom")})),
                box("moov", cat({mvhd(1000, 2), withReference})), box("mdat", zeros(1024))});
}

std::vector<uint8_t> manyTracksAndFragments() {
    Bytes tracks;
    for (uint32_t id = 1; id <= 999; ++id) tracks = cat({tracks, box("trak", tkhd(id, 1000, false))});
    Bytes out = cat({box("ftyp", cat({fourcc("isom"), u32s({0x200}), fourcc("isom"), fourcc("mp41")})),
                     box("moov", cat({mvhd(1000, 1000), tracks}))});
    // An empty moof is 8 bytes, so the 20,000 of them add 160,000 bytes; with 999 tracks they make
    // 19,980,000 pairs of track and fragment.
    const Bytes moof = box("moof", {});
    out.reserve(out.size() + 20'000 * moof.size());
    for (int i = 0; i < 20'000; ++i) out.insert(out.end(), moof.begin(), moof.end());
    return out;
}

std::vector<uint8_t> cafPackets(uint64_t packets) {
    Bytes out = cat({fourcc("caff"), {0, 1, 0, 0}});
    // A CAF chunk's size has 64 bits and leaves out the chunk's own 12-byte header, unlike box(),
    // which counts its header.
    auto chunk = [&](std::string_view type, uint64_t size) {
        out.insert(out.end(), type.begin(), type.end());
        be(out, size, 8);
    };
    // 48 kHz AAC, 1,024 frames a packet, packets of their own sizes.
    chunk("desc", 32);
    const double rate = kRate;
    uint64_t rateBits = 0;
    static_assert(sizeof rate == sizeof rateBits);
    // The rate is stored as a big-endian double, so its bits are copied into an integer that be()
    // can write in order.
    __builtin_memcpy(&rateBits, &rate, sizeof rate);
    be(out, rateBits, 8);
    out.insert(out.end(), {'a', 'a', 'c', ' '});
    be(out, 0, 4);      // flags
    be(out, 0, 4);      // bytes a packet: each its own
    be(out, 1024, 4);   // frames a packet
    be(out, 1, 4);      // channels
    be(out, 0, 4);      // bits a channel
    chunk("pakt", 24 + packets);
    be(out, packets, 8);
    be(out, packets * 1024, 8);
    be(out, 0, 4);
    be(out, 0, 4);
    out.resize(out.size() + packets, 1);  // every packet one byte
    // Far fewer bytes than the table lists: the table is read first.
    chunk("data", 4 + 1024);
    be(out, 0, 4);  // edit count
    out.resize(out.size() + 1024, 0);
    return out;
}

// Puts the two sound packets first in mdat and the pictures behind them. The mdat header is
// settled before the offsets, because its length moves the data: 8 bytes, or 16 from 1,048,576
// frames on.
void writeInterleavingMovie(const std::string& path, uint32_t frames) {
    constexpr uint32_t kFrameBytes = 32 * 32 * 4;
    constexpr uint32_t kSoundBytes = 16;
    constexpr uint64_t kSoundDelta = 100ull * kRate;  // 100 s
    const Bytes ftyp = box("ftyp", cat({fourcc("qt  "), u32s({0x200}), fourcc("qt  ")}));
    const uint64_t payload = 2 * kSoundBytes + uint64_t(frames) * kFrameBytes;
    // A payload past 4 GB takes the 64-bit size.
    const bool large = 8 + payload > 0xFFFFFFFFull;
    const Bytes mdatHead = large ? cat({u32s({1}), fourcc("mdat"), u32s({(16 + payload) >> 32, (16 + payload) & 0xFFFFFFFF})})
                                 : cat({u32s({8 + payload}), fourcc("mdat")});
    auto moovFor = [&](uint64_t data) {
        // The pictures form one chunk, so its single offset stays small and fits 32 bits even when
        // the pictures themselves run past 4 GB.
        const Bytes pictures = box("stbl", cat({stsd(videoEntry("raw ", 32, 32, 32)), stts(frames, 1), stsc(frames),
                                                stsz(kFrameBytes, frames), stco({data + 2 * kSoundBytes})}));
        // A delta of 4,800,000 samples puts the second packet at 100 s, while 200,000 pictures are
        // over after 0.2 ms.
        const Bytes sound = box("stbl", cat({stsd(aacEntry()), stts(2, uint32_t(kSoundDelta)), stsc(1),
                                             stsz(kSoundBytes, 2), stco({data, data + kSoundBytes})}));
        return box("moov", cat({mvhd(2 * kSoundDelta * kMovieScale / kRate, 3),
                                nanosecondVideoTrack(1, frames, 32, 32, pictures), soundTrack(2, 2 * kSoundDelta, sound)}));
    };
    const uint64_t data = ftyp.size() + moovFor(0).size() + mdatHead.size();
    const Bytes head = cat({ftyp, moovFor(data), mdatHead, zeros(2 * kSoundBytes)});
    {
        // The inner block closes the stream, which flushes the head, before resize_file sets the
        // final length.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    }
    // The pictures are never written: the file is only made that long.
    std::filesystem::resize_file(path, data + payload);
}

}  // namespace quilltest::images
