#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/helper/HelperMessage.h"

namespace platform {

// The messages between the application and its PDF drawing process, over a
// stream socket, as frames of HelperMessage: the kinds and their payloads.
class PdfMessage {
public:
    enum class Kind : uint32_t {
        // password flag (u8), password (text) -> status (u32: PdfFile::OpenStatus),
        // encrypted (u8), page count (i32), identifier flag (u8), identifier (text)
        Open = 1,
        // password (text) -> opened (u8), page count (i32)
        Unlock = 2,
        // page (i32), width (i32), height (i32), with text and links (u8) ->
        // drawn (u8), page width and height in points (f64, f64), pixel width
        // and height (i32, i32), RGBA pixels (text), text (text), link count
        // (u32), each link: x, y, width, height (f64), kind (u32), URI (text),
        // page (i32)
        Draw = 3,
    };
    static constexpr size_t kHeaderBytes = HelperMessage::kHeaderBytes;
    // Sends a frame of the kind around the payload over the stream socket
    // (HelperMessage::sendFrame); false when the other end is gone.
    static bool sendFrame(int fd, Kind kind, const std::string& payload) {
        return HelperMessage::sendFrame(fd, static_cast<uint32_t>(kind), payload);
    }

    // No answer is larger: a 2048 x 2048 page is 16 MB of pixels, and its
    // text and links are bounded by the helper.
    static constexpr uint32_t kMaxPayload = 64u << 20;

    using Writer = HelperMessage::Writer;
    using Reader = HelperMessage::Reader;

    // The frame of the kind around the payload.
    static std::string frame(Kind kind, const std::string& payload) {
        return HelperMessage::frame(static_cast<uint32_t>(kind), payload);
    }

    // A frame's header: its kind and payload length, when both are sane.
    static std::optional<std::pair<Kind, uint32_t>> header(const char* bytes) {
        const auto h = HelperMessage::header(bytes, static_cast<uint32_t>(Kind::Open), static_cast<uint32_t>(Kind::Draw),
                                             kMaxPayload);
        if (!h) return std::nullopt;
        return std::make_pair(static_cast<Kind>(h->first), h->second);
    }
};

}  // namespace platform
