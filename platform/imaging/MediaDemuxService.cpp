/*
 * Answers the probe process's end of a packet conversation, with at most one open file carried
 * from message to message in format_. An open fills format_ and replies with the tracks; a read or
 * stream request is checked against it, then packets are gathered and sent while they still hold
 * their bytes. A failure while reading drops the file, so later requests are answered as failed
 * until another open succeeds. The count of failed allocations is compared around the work,
 * because a library call can succeed in spite of one.
 */
#include "platform/imaging/MediaDemuxService.h"

#include <unistd.h>

#include <algorithm>

#include "platform/helper/HelperMessage.h"
#include "platform/helper/HelperSandbox.h"
#include "platform/imaging/MediaInput.h"
#include "platform/imaging/MediaTracks.h"

namespace platform {

// Only an open uses the descriptor; with another kind it is closed here so that it does not leak.
// A kind that is neither open, read nor stream is handled as a close.
bool MediaDemuxService::answer(int socket, uint32_t kind, const std::string& payload, int file,
                               MediaProbeService::FailureCount failedAllocations) {
    if (kind == kOpen) return open(socket, payload, file, failedAllocations);
    if (file >= 0) ::close(file);
    if (kind == kRead || kind == kStream) return read(socket, kind, payload, failedAllocations);
    format_.reset();
    return HelperMessage::sendFrame(socket, kClose, std::string());
}

// The last file is dropped first, so a failed open leaves none open. Failure to open still sends
// an answer, with a reason in it; the result tells only whether the answer was sent.
bool MediaDemuxService::open(int socket, const std::string& payload, int file,
                             MediaProbeService::FailureCount failedAllocations) {
    format_.reset();
    MediaTracks tracks;
    if (file < 0) {
        tracks.reason = "No file was given.";
        return HelperMessage::sendFrame(socket, kOpen, tracks.payload());
    }
    const uint64_t failedBefore = failedAllocations();
    HelperMessage::Reader in(payload);
    const std::string extension = in.text();
    std::string why;
    format_ = MediaInput::open(file, &why, in.ok() ? extension : std::string());
    if (format_ && failedAllocations() == failedBefore) {
        tracks = MediaTracks::of(*LibavLibrary::get(), format_.get());
    } else {
        format_.reset();
        tracks.reason = failedAllocations() != failedBefore ? MediaProbeAnswer::kOutOfBounds : why;
    }
    return HelperMessage::sendFrame(socket, kOpen, tracks.payload());
}

bool MediaDemuxService::read(int socket, uint32_t kind, const std::string& payload,
                             MediaProbeService::FailureCount failedAllocations) {
    MediaPackets::PayloadWriter batch;
    const auto request = MediaPackets::Request::fromPayload(payload);
    const auto streamCount = format_ ? int(format_->nb_streams) : 0;
    // With two streams, indexes 0 and 1 pass and 2 is refused, which keeps the writes into
    // `wanted` in range. A seek stream of -1 is let through: libav then chooses the stream itself.
    const bool valid = request && format_ &&
                       std::all_of(request->streams.begin(), request->streams.end(),
                                   [&](int s) { return s >= 0 && s < streamCount; }) &&
                       request->seekStream >= -1 && request->seekStream < streamCount;
    if (!valid) return batch.send(socket, kind, MediaPackets::End::Failed);
    const LibavLibrary& av = *LibavLibrary::get();
    // Counted before the seek and once for the whole request, so an allocation that fails in the
    // seek or in an earlier batch also fails the batches after it.
    const uint64_t failedBefore = failedAllocations();
    if (request->seek) av.av_seek_frame(format_.get(), request->seekStream, request->seekTimestamp, AVSEEK_FLAG_BACKWARD);
    std::vector<bool> wanted(size_t(streamCount), false);
    for (int s : request->streams) wanted[size_t(s)] = true;
    const size_t most = request->maxPackets == 0 || kind == kStream
                            ? MediaPackets::kBatchPackets
                            : std::min<size_t>(request->maxPackets, MediaPackets::kBatchPackets);
    // The batch's packets, kept until it is sent from where their bytes lie.
    std::vector<libav::PacketHandle> kept;
    for (;;) {
        // The packets hold their own references to their bytes, so the file can be dropped before
        // the batch is sent. The batch goes out even then, to carry the end mark.
        const MediaPackets::End end = fill(batch, kept, wanted, most, failedAllocations, failedBefore);
        // A failed file is read no further.
        if (end == MediaPackets::End::Failed) format_.reset();
        const bool sent = batch.send(socket, kind, end);
        for (auto& packet : kept)
            if (packet) av.av_packet_unref(packet.get());
        if (!sent) return false;
        if (kind != kStream || end != MediaPackets::End::More) return true;
        // Each batch of a stream has the processor time of a message.
        HelperSandbox::allowCpuSeconds(MediaProbeService::kFileSeconds);
        batch.clear();
    }
}

// The byte limit is tested before each packet is read, so the last one may take the batch past it.
// Packets gathered before the end of the file or a read error stay in the batch.
MediaPackets::End MediaDemuxService::fill(MediaPackets::PayloadWriter& batch, std::vector<libav::PacketHandle>& kept,
                                          const std::vector<bool>& wanted, size_t most,
                                          MediaProbeService::FailureCount failedAllocations, uint64_t failedBefore) {
    const LibavLibrary& av = *LibavLibrary::get();
    MediaPackets::End end = MediaPackets::End::More;
    bool outOfMemory = false;
    while (batch.countedBytes() < MediaPackets::kBatchBytes && batch.packets() < most) {
        // A slot is allocated only when the batch has used all the kept ones. After three packets
        // the fourth is new; in the next batch the count is 0 again and the first slot serves
        // anew.
        if (batch.packets() == kept.size()) kept.emplace_back(av.av_packet_alloc());
        AVPacket* packet = kept[batch.packets()].get();
        if (!packet) {
            outOfMemory = true;
            break;
        }
        const int got = av.av_read_frame(format_.get(), packet);
        if (got < 0) {
            end = got == AVERROR_EOF ? MediaPackets::End::EndOfFile : MediaPackets::End::Failed;
            break;
        }
        const int stream = packet->stream_index;
        // libav may find more streams while it reads, so an index can lie past `wanted`. A skipped
        // packet does not raise the batch's count, and its slot is read into again.
        if (stream < 0 || size_t(stream) >= wanted.size() || !wanted[size_t(stream)]) {
            av.av_packet_unref(packet);
            continue;
        }
        if (packet->size < 0 || size_t(packet->size) > MediaPackets::kMaxPacketBytes) {
            av.av_packet_unref(packet);
            end = MediaPackets::End::Failed;
            break;
        }
        size_t side = 0;
        const bool encrypted = av.av_packet_get_side_data(packet, AV_PKT_DATA_ENCRYPTION_INFO, &side) != nullptr;
        const std::string_view data = packet->data && packet->size > 0
                                          ? std::string_view(reinterpret_cast<const char*>(packet->data), size_t(packet->size))
                                          : std::string_view();
        batch.add({stream, packet->pts, packet->dts, packet->duration, packet->flags, encrypted, data});
    }
    if (outOfMemory || failedAllocations() != failedBefore) {
        batch.clear();
        end = MediaPackets::End::Failed;
    }
    return end;
}

}  // namespace platform
