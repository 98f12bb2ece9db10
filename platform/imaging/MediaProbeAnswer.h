#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the media probe answers of one song or video file (MediaProbeService),
// and its form in a message: whether the media library opened it within the
// probe's bounds (the reason when not), its duration, whether it holds sound
// or moving pictures, its tags and its cover's place in the file. Tags are
// the file's bytes, not checked for UTF-8 here.
class MediaProbeAnswer {
public:
    bool opened = false;
    std::string reason;
    // The library's name of the container that opened it ("mov", "ogg", ...).
    std::string container;
    // Microseconds, or -1 when the file does not say.
    int64_t durationMicroseconds = -1;
    bool audio = false;
    bool video = false;  // a cover picture does not count
    // Each of the file's, else of its first stream that has it (Ogg and FLAC
    // keep their comments on the stream); at most kMaxTagBytes each.
    std::string title, artist, album, genre, composer;
    // The cover (the first attached picture): its place in the file when its
    // bytes lie there whole, else the bytes themselves.
    int64_t coverOffset = -1;
    uint64_t coverLength = 0;
    std::vector<uint8_t> coverBytes;
    // Not the file's own verdict (another program holds the file, the probe
    // was stopped or stalled): never kept, the file is read again at the
    // next reading. Not part of the message.
    bool again = false;
    // The library's choice of video stream: its stored size and its display
    // matrix's counter-clockwise turn (none without one); the container's
    // "creation_time" as written (at most kMaxDateBytes).
    int videoWidth = 0, videoHeight = 0;
    std::optional<double> videoRotation;
    std::string creationTime;
    static constexpr size_t kMaxDateBytes = 64;

    static constexpr size_t kMaxTagBytes = 64 * 1024;
    // What the application keeps of each tag: more than a row can show,
    // cut before a UTF-8 character with an ellipsis (the file keeps it all).
    static constexpr size_t kShownTagBytes = 256;
    // The reason given for a file the probe could not open within its bounds.
    static constexpr const char* kOutOfBounds = "The file cannot be read within the bounds set for reading it.";
    // The reasons of a reading to be tried again.
    static constexpr const char* kBusy =
        "The file is busy: another program is writing it. It is read again at the next reading.";
    static constexpr const char* kProbeStopped =
        "The media probe was stopped before it answered. The file is read again at the next reading.";
    // A cover of more is left out of the answer.
    static constexpr size_t kMaxCoverBytes = 32u << 20;

    // Cuts each tag to kShownTagBytes, as the answer is taken in.
    void cutTagsToShown();
    // About what the answer holds in memory, for the bound of those kept.
    size_t heldBytes() const;

    bool hasCoverPlace() const { return coverOffset >= 0 && coverLength > 0; }
    // The cover's bytes: those of the answer, else read from its place in
    // the file open at the descriptor; empty when there is none.
    std::vector<uint8_t> readCover(int fd) const;
    // Reads exactly `size` bytes at the offset of the descriptor's file.
    static bool readAt(int fd, uint8_t* into, size_t size, int64_t offset);

    // The answer as a message's payload, and back; none from a damaged one.
    std::string payload() const;
    static std::optional<MediaProbeAnswer> fromPayload(const std::string& payload);
};

}  // namespace platform
