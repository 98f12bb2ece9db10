#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/MediaPackets.h"
#include "platform/imaging/MediaProbeService.h"

namespace platform {

// The media probe's side of a conversation of packets: the one place a song
// or video file is parsed for its packets, within the probe's bounds of
// memory and processor time, so that the application never parses a
// container itself. Open (the file's extension as a text, its descriptor
// beside it) -> MediaTracks; Read (MediaPackets::Request) -> MediaPackets,
// a batch of whole packets of the chosen streams with the end marked; Stream
// (MediaPackets::Request) -> batches one after another, read ahead while the
// application takes the last, until the one whose end is marked (the socket
// holds what the application has not taken yet, and the probe waits when it
// is full); Close -> an empty answer. One file is open at a time; a new Open
// ends the last.
class MediaDemuxService {
public:
    static constexpr uint32_t kOpen = 2;
    static constexpr uint32_t kRead = 3;
    static constexpr uint32_t kClose = 4;
    static constexpr uint32_t kStream = 5;
    static constexpr uint32_t kMaxRequest = 1u << 10;

    // Answers one message of the conversation (`file` is taken over); false
    // when the socket is gone.
    bool answer(int socket, uint32_t kind, const std::string& payload, int file,
                MediaProbeService::FailureCount failedAllocations);

private:
    bool open(int socket, const std::string& payload, int file, MediaProbeService::FailureCount failedAllocations);
    bool read(int socket, uint32_t kind, const std::string& payload, MediaProbeService::FailureCount failedAllocations);
    // Reads the next packets of the wanted streams into the batch (at most
    // `most`, and kBatchBytes), each kept in `kept` (in the batch's order)
    // until the batch is sent; the batch's end, Failed (the batch emptied)
    // once a memory request has failed since `failedBefore` was counted.
    MediaPackets::End fill(MediaPackets::PayloadWriter& batch, std::vector<libav::PacketHandle>& kept,
                           const std::vector<bool>& wanted, size_t most,
                           MediaProbeService::FailureCount failedAllocations, uint64_t failedBefore);

    libav::FormatHandle format_;
};

}  // namespace platform
