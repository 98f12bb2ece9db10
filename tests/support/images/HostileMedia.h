#pragma once
// Songs and movies written box by box for the media tests: an ordinary
// camera-like QuickTime movie of uncompressed sound, and files whose few
// bytes make the media library build gigabytes of index when it opens them.
#include <cstdint>
#include <string>
#include <vector>

namespace quilltest::images {

// A QuickTime movie of `seconds` seconds as cameras and recorders write it:
// 16-bit little-endian PCM sound ("sowt") at 48 kHz, its media handler
// followed by a data handler in the media information, one chunk a second;
// with `withVideo`, a track of uncompressed 16 x 16 pictures, one a second.
std::vector<uint8_t> pcmMovieBytes(int seconds, bool withVideo);

// The files that cost the library memory out of all proportion to their size:
//  - editListSong: an M4A of 1,400,000 AAC samples whose edit list has 64
//    entries, each spanning the whole track (the index is built once per
//    entry);
//  - pcmChunksMovie: a QuickTime movie of PCM sound in 40 chunks of
//    2^31 - 1024 samples (indexed in pieces of 1,024 samples), its media
//    handler followed by a data handler (or, `withHandlers` false, no
//    handler at all: the sample description makes it sound);
//  - tablesInTrackReference: an M4A whose tables of 60,000,000 samples sit
//    inside the track reference box;
//  - manyTracksAndFragments: an MP4 of 999 tracks and 20,000 empty movie
//    fragments (a record per track per fragment);
//  - cafPackets: a CAF song whose packet table lists that many one-byte
//    packets.
std::vector<uint8_t> editListSong();
std::vector<uint8_t> pcmChunksMovie(bool withHandlers);
std::vector<uint8_t> tablesInTrackReference();
std::vector<uint8_t> manyTracksAndFragments();
std::vector<uint8_t> cafPackets(uint64_t packets);

// Movies that the probe admits but whose packets cost what takes them after
// it (a muxer, a decoder):
//  - writeInterleavingMovie: a QuickTime movie of `frames` raw 32 x 32
//    pictures of 4 KiB, 1 ns apart, and two AAC packets, at 0 s and at
//    100 s, so that a muxer interleaving by time waits for the second one
//    with every picture. The pictures come last, a hole in the file: 200,000
//    of them are 819 MB long and a few KB on disk.
//  (the movie of one picture in many frames is jpegFramesMovie, in
//  OnePictureMovie.h)
void writeInterleavingMovie(const std::string& path, uint32_t frames);

}  // namespace quilltest::images
