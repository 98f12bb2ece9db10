/*
 * Holds the application's end of a packet conversation with a helper process, which does the
 * parsing. Opening a session probes the file, takes a process and sends it the descriptor; packets
 * then come either one batch per request or as a run of batches after a single request. The calls
 * share process_, and a pid of -1 marks a session whose process is gone: reads and streams then
 * fail at once. An exchange that breaks down ends the process, because the two sides could no
 * longer agree on where the next message starts.
 */
#include "platform/imaging/MediaDemuxSession.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/helper/HelperMessage.h"
#include "platform/imaging/MediaDemuxService.h"
#include "platform/imaging/MediaFileOpener.h"
#include "platform/imaging/MediaInput.h"
#include "platform/imaging/MediaProbeClient.h"
#include "platform/services/OwnedHandle.h"

namespace platform {
namespace {

// The largest tracks' answer: the texts, and each track's fields and extra
// data.
constexpr uint32_t kMaxTracksAnswer = 16u << 20;

}  // namespace

// Each early return destroys the session. Before a process is taken its destructor does nothing;
// when the helper could not open the file, the destructor sends a close and gives the process
// back.
std::unique_ptr<MediaDemuxSession> MediaDemuxSession::open(const std::string& path, std::string* error) {
    int admitted = -1;
    const MediaProbeAnswer answer = MediaFileOpener::probe(path, &admitted);
    UniqueFd file(admitted);
    if (!answer.opened) {
        if (error) *error = answer.reason;
        return nullptr;
    }
    const char* why = nullptr;
    std::unique_ptr<MediaDemuxSession> session(new MediaDemuxSession);
    session->process_ = MediaProbeClient::takeProcess(&why);
    if (session->process_.pid < 0) {
        if (error) *error = why;
        return nullptr;
    }
    HelperMessage::Writer out;
    out.text(MediaInput::extensionOf(path));
    const auto payload = session->exchange(MediaDemuxService::kOpen, out.payload(), kMaxTracksAnswer, file.get());
    // The helper received its own copy of the descriptor with the message, so ours is not needed
    // past this point.
    file.reset();
    std::optional<MediaTracks> tracks;
    if (payload) tracks = MediaTracks::fromPayload(*payload);
    if (!tracks || !tracks->opened) {
        if (error) *error = tracks ? tracks->reason : std::string(MediaProbeAnswer::kOutOfBounds);
        return nullptr;
    }
    session->tracks_ = std::move(*tracks);
    return session;
}

// The close must be answered with an empty body, hence the limit of 0. A failed exchange has
// already given the process back and set the pid to -1, so the second check keeps it from being
// given back twice.
MediaDemuxSession::~MediaDemuxSession() {
    if (process_.pid < 0) return;
    // Closed cleanly, the process waits for the next file.
    const bool closed = exchange(MediaDemuxService::kClose, std::string(), 0).has_value();
    if (process_.pid >= 0) MediaProbeClient::giveBackProcess(process_, closed);
}

std::optional<MediaPackets> MediaDemuxSession::read(const MediaPackets::Request& request) {
    if (process_.pid < 0) return std::nullopt;
    const auto payload = exchange(MediaDemuxService::kRead, request.payload(), MediaPackets::kMaxPayload);
    std::optional<MediaPackets> batch;
    if (payload) batch = MediaPackets::fromPayload(*payload);
    // Packets of streams not asked for are the probe's fault: none is taken.
    const auto asked = [&](const MediaPackets::Packet& p) {
        for (int s : request.streams)
            if (s == p.stream) return true;
        return false;
    };
    if (batch) {
        for (const auto& p : batch->packets)
            if (!asked(p)) batch.reset();
    }
    // If the exchange itself failed, the process has already ended and this second call does
    // nothing. It matters for an answer that arrived whole but could not be read as packets.
    if (!batch) endProcess();
    return batch;
}

// Makes a packet that owns a copy of the bytes, independent of the batch. The fields are copied
// last because av_new_packet sets them to defaults. On failure the handle frees whatever was
// allocated.
libav::PacketHandle MediaDemuxSession::packetOf(const LibavLibrary& av, const MediaPackets::Packet& packet) {
    libav::PacketHandle made(av.av_packet_alloc());
    if (!made || av.av_new_packet(made.get(), static_cast<int>(packet.data.size())) < 0) return nullptr;
    if (!packet.data.empty()) std::memcpy(made->data, packet.data.data(), packet.data.size());
    copyFields({packet.stream, packet.pts, packet.dts, packet.duration, packet.flags, packet.encrypted, {}}, *made);
    return made;
}

// Neither the bytes nor the encrypted mark are carried over; a caller that needs them must handle
// them itself.
void MediaDemuxSession::copyFields(const MediaPackets::PacketView& from, AVPacket& into) {
    into.stream_index = from.stream;
    into.pts = from.pts;
    into.dts = from.dts;
    into.duration = from.duration;
    into.flags = from.flags;
}

// One request brings batch after batch, with no message sent in between. Packets reach `take` as
// views into the batch's buffer, which the next batch may overwrite; a caller that keeps one must
// hold a reference to `batch`. Packets already taken are not called back if a later one makes the
// stream fail.
MediaDemuxSession::StreamEnd MediaDemuxSession::stream(
    const MediaPackets::Request& request,
    const std::function<bool(const MediaPackets::PacketView&, AVBufferRef* batch)>& take) {
    if (process_.pid < 0) return StreamEnd::Failed;
    if (!HelperMessage::sendFrame(process_.socket, MediaDemuxService::kStream, request.payload())) {
        endProcess();
        return StreamEnd::Failed;
    }
    // Indexed by stream number, so each packet is checked with one lookup. With three tracks and
    // streams 0 and 2 asked for, it holds true, false, true.
    std::vector<bool> asked(tracks_.tracks.size(), false);
    for (int s : request.streams)
        if (s >= 0 && size_t(s) < asked.size()) asked[size_t(s)] = true;
    for (;;) {
        bool stopped = false;
        bool foreign = false;
        std::optional<MediaPackets::End> end;
        if (const auto size = receiveBatch()) {
            const std::string_view received(reinterpret_cast<const char*>(batch_->data), *size);
            end = MediaPackets::readPayload(received, [&](const MediaPackets::PacketView& packet) {
                // Packets of streams not asked for are the probe's fault.
                foreign = packet.stream < 0 || size_t(packet.stream) >= asked.size() || !asked[size_t(packet.stream)];
                stopped = !foreign && !take(packet, batch_.get());
                return !foreign && !stopped;
            });
        }
        // A stream stopped amid the probe's batches is ended with the process.
        if (!end || foreign || (stopped && *end == MediaPackets::End::More)) endProcess();
        if (!end || foreign) return StreamEnd::Failed;
        if (stopped) return StreamEnd::Stopped;
        if (*end != MediaPackets::End::More)
            return *end == MediaPackets::End::EndOfFile ? StreamEnd::EndOfFile : StreamEnd::Failed;
    }
}

// On failure the process has ended by the time this returns, whether the send or the receive went
// wrong.
std::optional<std::string> MediaDemuxSession::exchange(uint32_t kind, const std::string& payload, uint32_t maxAnswer,
                                                       int fd) {
    std::string answer;
    if (!HelperMessage::sendFrame(process_.socket, kind, payload, fd)) {
        endProcess();
        return std::nullopt;
    }
    if (!receive(kind, maxAnswer, answer)) return std::nullopt;
    return answer;
}

// One deadline covers header and body together, so an answer that trickles in cannot extend its
// time. The length is checked against `maxAnswer` before the string is resized to it.
bool MediaDemuxSession::receive(uint32_t kind, uint32_t maxAnswer, std::string& answer) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(MediaProbeClient::kAnswerTimeoutMs);
    char head[HelperMessage::kHeaderBytes];
    bool ok = HelperProcess::receiveAll(process_.socket, head, sizeof head, deadline);
    const auto header = ok ? HelperMessage::header(head, kind, kind, maxAnswer) : std::nullopt;
    ok = ok && header;
    if (ok) {
        answer.resize(header->second);
        ok = HelperProcess::receiveAll(process_.socket, answer.data(), answer.size(), deadline);
    }
    // A process that failed to answer is ended.
    if (!ok) endProcess();
    return ok;
}

// Receives straight into a reference-counted libav buffer, so that packets can share the bytes
// without a copy. Each batch has a deadline of its own. The result is the payload's size, without
// the padding.
std::optional<size_t> MediaDemuxSession::receiveBatch() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(MediaProbeClient::kAnswerTimeoutMs);
    char head[HelperMessage::kHeaderBytes];
    bool ok = HelperProcess::receiveAll(process_.socket, head, sizeof head, deadline);
    const auto header = ok ? HelperMessage::header(head, MediaDemuxService::kStream, MediaDemuxService::kStream,
                                                   MediaPackets::kMaxPayload)
                           : std::nullopt;
    const LibavLibrary* av = LibavLibrary::get();
    ok = ok && header && av;
    if (ok) {
        // The last batch's buffer serves again unless a packet still holds it.
        const size_t room = size_t(header->second) + AV_INPUT_BUFFER_PADDING_SIZE;
        // Writable means that ours is the only reference. Otherwise only our reference is dropped,
        // and packets still holding the old buffer keep its bytes. The minimum size lets batches
        // of varying length reuse one buffer; a larger payload gets exactly the room it needs.
        if (!batch_ || !av->av_buffer_is_writable(batch_.get()) || batch_->size < room)
            batch_.reset(av->av_buffer_alloc(std::max(room, MediaPackets::kBatchBytes + (64u << 10))));
        ok = batch_ && HelperProcess::receiveAll(process_.socket, reinterpret_cast<char*>(batch_->data),
                                                 header->second, deadline);
        // libav's readers may run a little past the end of their input, so the padding must be
        // there and be zero. A reused buffer would otherwise show old bytes in it.
        if (ok) std::memset(batch_->data + header->second, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    }
    // A process that failed to answer is ended.
    if (!ok) {
        endProcess();
        return std::nullopt;
    }
    return header->second;
}

// May be called repeatedly: the pid of -1 makes a second call do nothing and turns away later
// reads and streams.
void MediaDemuxSession::endProcess() {
    if (process_.pid >= 0) MediaProbeClient::giveBackProcess(process_, false);
    process_.pid = -1;
    process_.socket = -1;
}

}  // namespace platform
