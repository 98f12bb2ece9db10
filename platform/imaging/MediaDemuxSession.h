#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/helper/HelperProcess.h"
#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/MediaPackets.h"
#include "platform/imaging/MediaTracks.h"

namespace platform {

// A song or video file read for its packets without parsing it here: the
// file is admitted by the media probe first (MediaFileOpener::probe), then
// opened by a probe process through the same descriptor (MediaDemuxService),
// which answers its tracks and hands over the packets of the streams asked
// for, batch by batch, within its bounds. What the application then does
// with them (decode a frame, copy them into a new file) is bounded by what
// the tracks said. Used by one thread at a time.
class MediaDemuxSession {
public:
    // The file opened, or null with `error` (when given) set to a sentence
    // saying why, as MediaFileOpener::probe words it.
    static std::unique_ptr<MediaDemuxSession> open(const std::string& path, std::string* error = nullptr);
    ~MediaDemuxSession();
    MediaDemuxSession(const MediaDemuxSession&) = delete;
    MediaDemuxSession& operator=(const MediaDemuxSession&) = delete;

    const MediaTracks& tracks() const { return tracks_; }
    // The next batch of packets of the request's streams (seeking first when
    // it says so); none when the probe failed or is gone, after which the
    // session reads nothing more. A batch whose end is Failed ends it too.
    std::optional<MediaPackets> read(const MediaPackets::Request& request);

    // The packets of the request's streams from where the reading stands
    // (or its seek) to the end of the file, the probe reading ahead while
    // they are taken: each is handed to `take` where it lies in the bytes
    // received, beside the library's buffer of its batch (the bytes are
    // valid during the call, or as long as a reference to that buffer is
    // kept; each packet's bytes are followed by the library's padding of
    // readable bytes), and `take` answers false to stop. After a stream
    // that was stopped before its end, or failed, the session reads
    // nothing more.
    enum class StreamEnd { EndOfFile, Failed, Stopped };
    StreamEnd stream(const MediaPackets::Request& request,
                     const std::function<bool(const MediaPackets::PacketView&, AVBufferRef* batch)>& take);

    // A packet of a batch as the library's, for a decoder or a muxer; null
    // when out of memory.
    static libav::PacketHandle packetOf(const LibavLibrary& av, const MediaPackets::Packet& packet);
    // The packet's stream, times and flags (not its bytes) given to the
    // library's packet.
    static void copyFields(const MediaPackets::PacketView& from, AVPacket& into);

private:
    MediaDemuxSession() = default;
    // Sends the message and reads the answer of the same kind.
    std::optional<std::string> exchange(uint32_t kind, const std::string& payload, uint32_t maxAnswer, int fd = -1);
    // Reads the next answer of the kind into `answer` (its room kept from
    // the last); false, the process ended, when none came in time.
    bool receive(uint32_t kind, uint32_t maxAnswer, std::string& answer);
    // Ends the process: the session reads nothing more.
    void endProcess();

    // Reads a stream's next batch into `batch_` (a buffer of its own when
    // the last one is still referenced); its size, or none, the process
    // ended, when none came in time.
    std::optional<size_t> receiveBatch();

    HelperProcess::Started process_;
    MediaTracks tracks_;
    libav::BufferHandle batch_;  // the last batch of a stream
};

}  // namespace platform
