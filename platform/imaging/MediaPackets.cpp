#include "platform/imaging/MediaPackets.h"

#include "platform/helper/HelperMessage.h"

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

std::string MediaPackets::payload() const {
    HelperMessage::Writer out;
    size_t bytes = 64;
    for (const Packet& p : packets) bytes += p.data.size() + 48;
    out.reserve(bytes);
    out.u8(static_cast<uint8_t>(end));
    out.u32(static_cast<uint32_t>(packets.size()));
    for (const Packet& p : packets) {
        out.i32(p.stream);
        out.i64(p.pts);
        out.i64(p.dts);
        out.i64(p.duration);
        out.i32(p.flags);
        out.u8(p.encrypted ? 1 : 0);
        out.text(p.data);
    }
    return out.take();
}

std::optional<MediaPackets> MediaPackets::fromPayload(const std::string& payload) {
    HelperMessage::Reader in(payload);
    MediaPackets batch;
    const uint8_t end = in.u8();
    const uint32_t count = in.u32();
    // Every packet takes at least its fixed fields.
    if (!in.ok() || end > uint8_t(End::Failed) || count > payload.size() / 33) return std::nullopt;
    batch.end = static_cast<End>(end);
    batch.packets.resize(count);
    for (Packet& p : batch.packets) {
        p.stream = in.i32();
        p.pts = in.i64();
        p.dts = in.i64();
        p.duration = in.i64();
        p.flags = in.i32();
        p.encrypted = in.u8() != 0;
        p.data = in.text();
        if (!in.ok() || p.data.size() > kMaxPacketBytes) return std::nullopt;
    }
    return batch;
}

}  // namespace platform
