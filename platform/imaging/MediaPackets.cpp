/*
 * Turns packet requests and batches into message payloads and back. A batch is one byte for its
 * end, a count, then each packet's fields followed by its bytes. PayloadWriter collects the fields
 * in one buffer and only points at the packets' bytes, which send weaves together into a single
 * frame; readPayload walks the same layout in place, and fromPayload builds on it to make a batch
 * that owns its bytes. Writer and reader must keep the same order of fields.
 */
#include "platform/imaging/MediaPackets.h"

namespace platform {

std::string MediaPackets::Request::payload() const {
    HelperMessage::Writer out;
    out.u8(seek ? 1 : 0);
    out.i32(seekStream);
    out.i64(seekTimestamp);
    out.u32(maxPackets);
    out.u32(static_cast<uint32_t>(streams.size()));
    for (int stream : streams) out.i32(stream);
    return out.take();
}

std::optional<MediaPackets::Request> MediaPackets::Request::fromPayload(const std::string& payload) {
    HelperMessage::Reader in(payload);
    Request request;
    request.seek = in.u8() != 0;
    request.seekStream = in.i32();
    request.seekTimestamp = in.i64();
    request.maxPackets = in.u32();
    const uint32_t count = in.u32();
    // The count is checked before the loop, so a damaged one cannot make the list grow past
    // kMaxStreams.
    if (!in.ok() || count > kMaxStreams) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) request.streams.push_back(in.i32());
    if (!in.ok()) return std::nullopt;
    return request;
}

// Copies each packet's bytes, so the batch outlives the payload. Damage found midway drops the
// packets already gathered.
std::optional<MediaPackets> MediaPackets::fromPayload(const std::string& payload) {
    MediaPackets batch;
    const auto end = readPayload(payload, [&](const PacketView& p) {
        batch.packets.push_back({p.stream, p.pts, p.dts, p.duration, p.flags, p.encrypted, std::string(p.data)});
        return true;
    });
    if (!end) return std::nullopt;
    batch.end = *end;
    return batch;
}

void MediaPackets::PayloadWriter::add(const PacketView& p) {
    fields_.i32(p.stream);
    fields_.i64(p.pts);
    fields_.i64(p.dts);
    fields_.i64(p.duration);
    fields_.i32(p.flags);
    fields_.u8(p.encrypted ? 1 : 0);
    fields_.u32(static_cast<uint32_t>(p.data.size()));
    // Marks where this packet's bytes belong between the fields when the batch is sent.
    fieldsEnds_.push_back(fields_.size());
    data_.push_back(p.data);
    // Counts the fields at a fixed allowance: 1000 bytes of data count as 1048. Even empty packets
    // thus use up the batch's bound.
    counted_ += p.data.size() + kPacketFieldBytes;
}

// Leaves the gathered packets in place: clear() must come before the next batch, or they would be
// sent again.
bool MediaPackets::PayloadWriter::send(int socket, uint32_t kind, End end) {
    const auto endByte = static_cast<uint8_t>(end);
    const auto count = static_cast<uint32_t>(data_.size());
    // Fills in the places clear() reserved: the end at byte 0, the count right after it.
    fields_.overwrite(0, &endByte, 1);
    fields_.overwrite(1, &count, sizeof count);
    size_t bytes = fields_.size();
    for (const auto& data : data_) bytes += data.size();
    const uint32_t header[2] = {kind, static_cast<uint32_t>(bytes)};
    // The header, the end and count with the first packet's fields, then
    // each packet's bytes and the next one's fields.
    std::vector<iovec> parts;
    // Two packets make six parts: header, fields, bytes, fields, bytes, and a last part.
    parts.reserve(2 + 2 * data_.size());
    parts.push_back({const_cast<uint32_t*>(header), sizeof header});
    auto* fields = const_cast<char*>(fields_.payload().data());
    size_t from = 0;
    for (size_t i = 0; i < data_.size(); ++i) {
        parts.push_back({fields + from, fieldsEnds_[i] - from});
        parts.push_back({const_cast<char*>(data_[i].data()), data_[i].size()});
        from = fieldsEnds_[i];
    }
    // Empty after the last packet's bytes; in a batch without packets it carries the end and the
    // count.
    parts.push_back({fields + from, fields_.size() - from});
    return HelperMessage::sendParts(socket, parts.data(), parts.size());
}

void MediaPackets::PayloadWriter::clear() {
    fields_.clear();
    fields_.u8(0);
    fields_.u32(0);
    fieldsEnds_.clear();
    data_.clear();
    counted_ = 0;
}

std::optional<MediaPackets::End> MediaPackets::readPayload(std::string_view payload,
                                                           const std::function<bool(const PacketView&)>& take) {
    HelperMessage::Reader in(payload);
    const uint8_t end = in.u8();
    const uint32_t count = in.u32();
    // Every packet takes at least its fixed fields.
    if (!in.ok() || end > uint8_t(End::Failed) || count > payload.size() / 33) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        PacketView p;
        p.stream = in.i32();
        p.pts = in.i64();
        p.dts = in.i64();
        p.duration = in.i64();
        p.flags = in.i32();
        p.encrypted = in.u8() != 0;
        p.data = in.view();
        if (!in.ok() || p.data.size() > kMaxPacketBytes) return std::nullopt;
        // Stopping early still returns the batch's end; the packets after it are not looked at.
        if (!take(p)) break;
    }
    return static_cast<End>(end);
}

}  // namespace platform
