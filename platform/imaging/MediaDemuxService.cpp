#include "platform/imaging/MediaDemuxService.h"

#include <unistd.h>

#include <algorithm>

#include "platform/helper/HelperMessage.h"
#include "platform/imaging/MediaInput.h"
#include "platform/imaging/MediaPackets.h"
#include "platform/imaging/MediaTracks.h"

namespace platform {

bool MediaDemuxService::answer(int socket, uint32_t kind, const std::string& payload, int file,
                               MediaProbeService::FailureCount failedAllocations) {
    if (kind == kOpen) return open(socket, payload, file, failedAllocations);
    if (file >= 0) ::close(file);
    if (kind == kRead) return read(socket, payload, failedAllocations);
    format_.reset();
    return HelperMessage::sendFrame(socket, kClose, std::string());
}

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

bool MediaDemuxService::read(int socket, const std::string& payload, MediaProbeService::FailureCount failedAllocations) {
    MediaPackets batch;
    batch.end = MediaPackets::End::Failed;
    const auto request = MediaPackets::Request::fromPayload(payload);
    const auto streamCount = format_ ? int(format_->nb_streams) : 0;
    const bool valid = request && format_ &&
                       std::all_of(request->streams.begin(), request->streams.end(),
                                   [&](int s) { return s >= 0 && s < streamCount; }) &&
                       request->seekStream >= -1 && request->seekStream < streamCount;
    if (!valid) return HelperMessage::sendFrame(socket, kRead, batch.payload());
    const LibavLibrary& av = *LibavLibrary::get();
    const uint64_t failedBefore = failedAllocations();
    if (request->seek) av.av_seek_frame(format_.get(), request->seekStream, request->seekTimestamp, AVSEEK_FLAG_BACKWARD);
    std::vector<bool> wanted(size_t(streamCount), false);
    for (int s : request->streams) wanted[size_t(s)] = true;
    libav::PacketHandle packet(av.av_packet_alloc());
    size_t bytes = 0;
    batch.end = MediaPackets::End::More;
    const size_t most = request->maxPackets == 0 ? MediaPackets::kBatchPackets
                                                 : std::min<size_t>(request->maxPackets, MediaPackets::kBatchPackets);
    while (packet && bytes < MediaPackets::kBatchBytes && batch.packets.size() < most) {
        const int got = av.av_read_frame(format_.get(), packet.get());
        if (got < 0) {
            batch.end = got == AVERROR_EOF ? MediaPackets::End::EndOfFile : MediaPackets::End::Failed;
            break;
        }
        const int stream = packet->stream_index;
        if (stream < 0 || stream >= streamCount || !wanted[size_t(stream)]) {
            av.av_packet_unref(packet.get());
            continue;
        }
        if (packet->size < 0 || size_t(packet->size) > MediaPackets::kMaxPacketBytes) {
            av.av_packet_unref(packet.get());
            batch.end = MediaPackets::End::Failed;
            break;
        }
        MediaPackets::Packet out;
        out.stream = stream;
        out.pts = packet->pts;
        out.dts = packet->dts;
        out.duration = packet->duration;
        out.flags = packet->flags;
        size_t side = 0;
        out.encrypted = av.av_packet_get_side_data(packet.get(), AV_PKT_DATA_ENCRYPTION_INFO, &side) != nullptr;
        if (packet->data && packet->size > 0) out.data.assign(reinterpret_cast<const char*>(packet->data), size_t(packet->size));
        bytes += out.data.size() + MediaPackets::kPacketFieldBytes;
        batch.packets.push_back(std::move(out));
        av.av_packet_unref(packet.get());
    }
    if (!packet || failedAllocations() != failedBefore) {
        batch.packets.clear();
        batch.end = MediaPackets::End::Failed;
    }
    // A failed file is read no further.
    if (batch.end == MediaPackets::End::Failed) format_.reset();
    return HelperMessage::sendFrame(socket, kRead, batch.payload());
}

}  // namespace platform
