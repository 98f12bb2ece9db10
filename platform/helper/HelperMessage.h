#pragma once
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The messages between the application and a helper process of its own,
// over a stream socket: each is a frame of its kind and payload length (32
// bits each, the machine's byte order: both ends are the same program's
// parts on the same machine) followed by the payload. A frame may carry one
// open descriptor beside it. A payload is a sequence of fixed-size numbers
// and length-prefixed texts, written and read in order. The reader never
// reads past the payload: a short or damaged one leaves it failed, and what
// it answers then is zero or empty.
class HelperMessage {
public:
    static constexpr size_t kHeaderBytes = 8;

    // Sends a frame of the kind around the payload over the stream socket,
    // header and payload in one call without joining them first (a page's
    // pixels are not copied again), with the descriptor `passed` beside it
    // when one is given, going on after interruptions; false when the other
    // end is gone (no SIGPIPE).
    static bool sendFrame(int fd, uint32_t kind, const std::string& payload, int passed = -1) {
        const uint32_t header[2] = {kind, static_cast<uint32_t>(payload.size())};
        iovec parts[2] = {{const_cast<uint32_t*>(header), sizeof header},
                          {const_cast<char*>(payload.data()), payload.size()}};
        return sendParts(fd, parts, 2, passed);
    }

    // Sends the parts one after another, as few calls as the system takes
    // (the parts are changed on the way), with the descriptor `passed`
    // beside the first bytes when one is given; false when the other end is
    // gone.
    static bool sendParts(int fd, iovec* parts, size_t count, int passed = -1) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        size_t first = 0;
        // Empty parts are passed over: a call sends something or fails.
        const auto skipSent = [&](size_t sent) {
            while (first < count && sent >= parts[first].iov_len) {
                sent -= parts[first].iov_len;
                ++first;
            }
            if (first < count) {
                parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + sent;
                parts[first].iov_len -= sent;
            }
        };
        skipSent(0);
        while (first < count) {
            msghdr message{};
            message.msg_iov = parts + first;
            message.msg_iovlen = std::min<size_t>(count - first, IOV_MAX);
            if (passed >= 0) {
                message.msg_control = control;
                message.msg_controllen = sizeof control;
                cmsghdr* rights = CMSG_FIRSTHDR(&message);
                rights->cmsg_level = SOL_SOCKET;
                rights->cmsg_type = SCM_RIGHTS;
                rights->cmsg_len = CMSG_LEN(sizeof(int));
                std::memcpy(CMSG_DATA(rights), &passed, sizeof(int));
            }
            const ssize_t put = ::sendmsg(fd, &message, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            passed = -1;  // it went with the first bytes
            // What was sent is taken off the front of the parts left.
            skipSent(static_cast<size_t>(put));
        }
        return true;
    }

    // Reads exactly `size` bytes, waiting as long as it takes; a descriptor
    // that came beside them is put in `passed` (when given; closed otherwise,
    // and a second one is closed too). False at the end of the stream.
    static bool readAll(int fd, char* into, size_t size, int* passed = nullptr) {
        while (size > 0) {
            iovec part{into, size};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int received = -1;
                    std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                    if (passed && *passed < 0) {
                        *passed = received;
                    } else {
                        ::close(received);
                    }
                }
            }
            into += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

    class Writer {
    public:
        void u8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
        void u32(uint32_t v) { raw(&v, sizeof v); }
        void i32(int32_t v) { raw(&v, sizeof v); }
        void i64(int64_t v) { raw(&v, sizeof v); }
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
        // Writes over bytes written before (a count known only at the end).
        void overwrite(size_t at, const void* p, size_t n) { std::memcpy(bytes_.data() + at, p, n); }
        size_t size() const { return bytes_.size(); }
        // Empty again, its room kept for the next payload.
        void clear() { bytes_.clear(); }
        const std::string& payload() const { return bytes_; }
        // The payload, handed over.
        std::string take() { return std::move(bytes_); }

    private:
        void raw(const void* p, size_t n) { bytes_.append(static_cast<const char*>(p), n); }
        std::string bytes_;
    };

    class Reader {
    public:
        explicit Reader(std::string_view payload) : p_(payload.data()), left_(payload.size()) {}
        uint8_t u8() { return number<uint8_t>(); }
        uint32_t u32() { return number<uint32_t>(); }
        int32_t i32() { return number<int32_t>(); }
        int64_t i64() { return number<int64_t>(); }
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
    static std::string frame(uint32_t kind, const std::string& payload) {
        std::string out;
        out.reserve(kHeaderBytes + payload.size());
        const uint32_t header[2] = {kind, static_cast<uint32_t>(payload.size())};
        out.append(reinterpret_cast<const char*>(header), sizeof header);
        out.append(payload);
        return out;
    }

    // A frame's header: its kind and payload length, when the kind lies in
    // [firstKind, lastKind] and the length is at most maxPayload.
    static std::optional<std::pair<uint32_t, uint32_t>> header(const char* bytes, uint32_t firstKind,
                                                                uint32_t lastKind, uint32_t maxPayload) {
        uint32_t h[2];
        std::memcpy(h, bytes, sizeof h);
        if (h[0] < firstKind || h[0] > lastKind || h[1] > maxPayload) return std::nullopt;
        return std::make_pair(h[0], h[1]);
    }
};

}  // namespace platform
