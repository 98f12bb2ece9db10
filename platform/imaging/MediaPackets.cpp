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
    if (!in.ok() || count > kMaxStreams) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) request.streams.push_back(in.i32());
    if (!in.ok()) return std::nullopt;
    return request;
}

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
    out_.i32(p.stream);
    out_.i64(p.pts);
    out_.i64(p.dts);
    out_.i64(p.duration);
    out_.i32(p.flags);
    out_.u8(p.encrypted ? 1 : 0);
    out_.bytes(p.data.data(), p.data.size());
    ++count_;
    counted_ += p.data.size() + kPacketFieldBytes;
}

const std::string& MediaPackets::PayloadWriter::finish(End end) {
    const auto endByte = static_cast<uint8_t>(end);
    out_.overwrite(0, &endByte, 1);
    out_.overwrite(1, &count_, sizeof count_);
    return out_.payload();
}

void MediaPackets::PayloadWriter::clear() {
    out_.clear();
    out_.u8(0);
    out_.u32(0);
    count_ = 0;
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
        if (!take(p)) break;
    }
    return static_cast<End>(end);
}

}  // namespace platform
