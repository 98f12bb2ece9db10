#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/helper/HelperMessage.h"

namespace platform {

// The packets of a conversation with the media probe (MediaDemuxService):
// the application's request for the next packets of the streams it chose,
// from a position it may seek to first, and the probe's answer, a batch of
// whole packets bounded in bytes with the end marked.
class MediaPackets {
public:
    struct Request {
        std::vector<int> streams;  // the streams wanted; the others' packets are skipped
        // Seek first to the key frame at or before this time of the stream
        // (in its time base) when set.
        bool seek = false;
        int seekStream = -1;
        int64_t seekTimestamp = 0;
        uint32_t maxPackets = 0;  // at most this many in the batch (0: no count)

        std::string payload() const;
        static std::optional<Request> fromPayload(const std::string& payload);
    };

    struct Packet {
        int stream = -1;
        int64_t pts = 0, dts = 0, duration = 0;  // AV_NOPTS_VALUE where unknown
        int flags = 0;                           // AV_PKT_FLAG_*
        bool encrypted = false;                  // carries encryption information
        std::string data;
    };
    // A packet where its bytes lie (in a received batch, or the library's
    // packet), without a copy: valid while those bytes are.
    struct PacketView {
        int stream = -1;
        int64_t pts = 0, dts = 0, duration = 0;
        int flags = 0;
        bool encrypted = false;
        std::string_view data;
    };

    enum class End : uint8_t { More = 0, EndOfFile = 1, Failed = 2 };

    std::vector<Packet> packets;
    End end = End::More;

    static constexpr size_t kMaxStreams = 64;
    // A batch holds packets of at most this many bytes (each counted with
    // its fields) beside its first, and at most so many packets.
    static constexpr size_t kBatchBytes = 512u << 10;
    static constexpr size_t kBatchPackets = 4096;
    static constexpr size_t kPacketFieldBytes = 48;
    // A packet of more ends the conversation as failed.
    static constexpr size_t kMaxPacketBytes = 16u << 20;
    // The largest batch's payload.
    static constexpr uint32_t kMaxPayload = kBatchBytes + kMaxPacketBytes + (1u << 20);

    static std::optional<MediaPackets> fromPayload(const std::string& payload);

    // A batch's payload gathered as its packets come: each packet's fields
    // written here, its bytes left where they lie (the caller keeps them
    // until the batch is sent) and sent from there, never copied first.
    class PayloadWriter {
    public:
        PayloadWriter() { clear(); }
        void add(const PacketView& packet);
        size_t packets() const { return data_.size(); }
        // The bytes the batch counts against kBatchBytes.
        size_t countedBytes() const { return counted_; }
        // Sends the batch with its end as a frame of the kind; false when
        // the other end is gone.
        bool send(int socket, uint32_t kind, End end);
        void clear();

    private:
        HelperMessage::Writer fields_;     // the end and count, then each packet's fields
        std::vector<size_t> fieldsEnds_;   // where each packet's fields end in it
        std::vector<std::string_view> data_;
        size_t counted_ = 0;
    };

    // Reads a batch's payload where it lies, handing each packet to `take`
    // in order (which answers false to stop there); the batch's end, or none
    // when the payload is damaged (the packets before the damage were
    // handed over).
    static std::optional<End> readPayload(std::string_view payload, const std::function<bool(const PacketView&)>& take);
};

}  // namespace platform
