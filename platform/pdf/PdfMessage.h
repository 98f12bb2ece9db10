#pragma once
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The messages between the application and its PDF drawing process, over a
// stream socket: each is a frame of its kind and payload length (32 bits
// each, the machine's byte order: both ends are the same program's parts on
// the same machine) followed by the payload. A payload is a sequence of
// fixed-size numbers and length-prefixed texts, written and read in order.
// The reader never reads past the payload: a short or damaged one leaves it
// failed, and what it answers then is zero or empty.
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
    static constexpr size_t kHeaderBytes = 8;
    // Sends a frame of the kind around the payload over the stream socket,
    // header and payload in one call without joining them first (a page's
    // pixels are not copied again), going on after interruptions; false when
    // the other end is gone (no SIGPIPE).
    static bool sendFrame(int fd, Kind kind, const std::string& payload) {
        const uint32_t header[2] = {static_cast<uint32_t>(kind), static_cast<uint32_t>(payload.size())};
        iovec parts[2] = {{const_cast<uint32_t*>(header), sizeof header},
                          {const_cast<char*>(payload.data()), payload.size()}};
        size_t first = 0;
        while (first < 2) {
            msghdr message{};
            message.msg_iov = parts + first;
            message.msg_iovlen = 2 - first;
            const ssize_t put = ::sendmsg(fd, &message, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            // What was sent is taken off the front of the parts left.
            size_t sent = static_cast<size_t>(put);
            while (first < 2 && sent >= parts[first].iov_len) {
                sent -= parts[first].iov_len;
                ++first;
            }
            if (first < 2) {
                parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + sent;
                parts[first].iov_len -= sent;
            }
        }
        return true;
    }

    // No answer is larger: a 2048 x 2048 page is 16 MB of pixels, and its
    // text and links are bounded by the helper.
    static constexpr uint32_t kMaxPayload = 64u << 20;

    class Writer {
    public:
        void u8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
        void u32(uint32_t v) { raw(&v, sizeof v); }
        void i32(int32_t v) { raw(&v, sizeof v); }
        void f64(double v) { raw(&v, sizeof v); }
        void text(std::string_view v) { bytes(v.data(), v.size()); }
        // Length-prefixed bytes, as a text.
        void bytes(const void* p, size_t n) {
            u32(static_cast<uint32_t>(n));
            if (n > 0) raw(p, n);
        }
        // Room for this many bytes in all, so that a page's pixels are
        // written without the payload moving as it grows.
        void reserve(size_t n) { bytes_.reserve(n); }
        // The frame of the kind around what was written.
        std::string frame(Kind kind) const { return PdfMessage::frame(kind, bytes_); }
        const std::string& payload() const { return bytes_; }
        // The payload, handed over.
        std::string take() { return std::move(bytes_); }

    private:
        void raw(const void* p, size_t n) { bytes_.append(static_cast<const char*>(p), n); }
        std::string bytes_;
    };

    class Reader {
    public:
        explicit Reader(const std::string& payload) : p_(payload.data()), left_(payload.size()) {}
        uint8_t u8() { return number<uint8_t>(); }
        uint32_t u32() { return number<uint32_t>(); }
        int32_t i32() { return number<int32_t>(); }
        double f64() { return number<double>(); }
        std::string text() { return std::string(view()); }
        // A text where it lies in the payload, without a copy: valid while
        // the payload is.
        std::string_view view() {
            const uint32_t n = u32();
            if (!ok_ || n > left_) {
                ok_ = false;
                return {};
            }
            std::string_view v(p_, n);
            p_ += n;
            left_ -= n;
            return v;
        }
        bool ok() const { return ok_; }

    private:
        // A fixed-size number in the machine's order; zero once failed.
        template <typename T>
        T number() {
            T v{};
            raw(&v, sizeof v);
            return v;
        }
        void raw(void* out, size_t n) {
            if (!ok_ || n > left_) {
                ok_ = false;
                return;
            }
            std::memcpy(out, p_, n);
            p_ += n;
            left_ -= n;
        }
        const char* p_;
        size_t left_;
        bool ok_ = true;
    };

    // The frame of the kind around the payload.
    static std::string frame(Kind kind, const std::string& payload) {
        std::string out;
        out.reserve(kHeaderBytes + payload.size());
        const uint32_t header[2] = {static_cast<uint32_t>(kind), static_cast<uint32_t>(payload.size())};
        out.append(reinterpret_cast<const char*>(header), sizeof header);
        out.append(payload);
        return out;
    }

    // A frame's header: its kind and payload length, when both are sane.
    static std::optional<std::pair<Kind, uint32_t>> header(const char* bytes) {
        uint32_t h[2];
        std::memcpy(h, bytes, sizeof h);
        if (h[0] < static_cast<uint32_t>(Kind::Open) || h[0] > static_cast<uint32_t>(Kind::Draw)) return std::nullopt;
        if (h[1] > kMaxPayload) return std::nullopt;
        return std::make_pair(static_cast<Kind>(h[0]), h[1]);
    }
};

}  // namespace platform
