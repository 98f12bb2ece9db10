/*
 * Holds what the probe found out about a file and carries it between processes. payload() writes
 * the fields one after another without names, and fromPayload() must read them in exactly that
 * order. The other methods serve the side that receives the answer: shortening tags, estimating
 * memory and fetching the cover, which comes either within the answer or from its place in the
 * file.
 */
#include "platform/imaging/MediaProbeAnswer.h"

#include <unistd.h>

#include <cmath>

#include "platform/helper/HelperMessage.h"

namespace platform {

// Loops because pread may return fewer bytes than asked. It leaves the descriptor's own position
// alone. A file that ends too early gives false, with `into` perhaps partly filled.
bool MediaProbeAnswer::readAt(int fd, uint8_t* into, size_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t got = ::pread(fd, into, size, offset);
        if (got <= 0) return false;
        into += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

void MediaProbeAnswer::cutTagsToShown() {
    static constexpr std::string_view kEllipsis = "\u2026";
    for (std::string* tag : {&title, &artist, &album, &genre, &composer}) {
        // The ellipsis takes 3 bytes, so the cut starts at 253. If a two-byte character lies at
        // 252 and 253, the cut moves back to 252 and the tag ends up 255 bytes long.
        if (tag->size() <= kShownTagBytes) continue;
        // Cut before a UTF-8 character that would not fit whole.
        size_t end = kShownTagBytes - kEllipsis.size();
        while (end > 0 && (static_cast<unsigned char>((*tag)[end]) & 0xC0) == 0x80) --end;
        std::string cut = tag->substr(0, end);
        cut += kEllipsis;
        *tag = std::move(cut);  // the long one's memory goes with it
    }
}

// Sums sizes, not capacities, so a copy gives the same figure: MediaProbeClient::probe adds it
// when keeping an answer and computes it again to subtract it when dropping one.
size_t MediaProbeAnswer::heldBytes() const {
    size_t bytes = sizeof(MediaProbeAnswer) + coverBytes.size();
    for (const std::string* text : {&reason, &container, &title, &artist, &album, &genre, &composer})
        bytes += text->size();
    return bytes;
}

std::vector<uint8_t> MediaProbeAnswer::readCover(int fd) const {
    if (!coverBytes.empty() || !hasCoverPlace()) return coverBytes;
    std::vector<uint8_t> cover(coverLength);
    // A cover that cannot be read whole counts as none.
    if (!readAt(fd, cover.data(), cover.size(), coverOffset)) return {};
    return cover;
}

std::string MediaProbeAnswer::payload() const {
    HelperMessage::Writer out;
    out.u8(opened ? 1 : 0);
    out.text(reason);
    out.text(container);
    out.i64(durationMicroseconds);
    out.u8(audio ? 1 : 0);
    out.u8(video ? 1 : 0);
    for (const std::string* tag : {&title, &artist, &album, &genre, &composer})
        out.text(std::string_view(*tag).substr(0, kMaxTagBytes));
    out.i64(coverOffset);
    out.i64(static_cast<int64_t>(coverLength));
    // A cover over the bound is written with length zero, so the fields after it keep their order.
    const bool withBytes = coverBytes.size() <= kMaxCoverBytes;
    out.bytes(coverBytes.data(), withBytes ? coverBytes.size() : 0);
    out.i32(videoWidth);
    out.i32(videoHeight);
    out.u8(videoRotation ? 1 : 0);
    out.f64(videoRotation.value_or(0.0));
    out.text(std::string_view(creationTime).substr(0, kMaxDateBytes));
    return out.take();
}

std::optional<MediaProbeAnswer> MediaProbeAnswer::fromPayload(const std::string& payload) {
    HelperMessage::Reader in(payload);
    MediaProbeAnswer answer;
    answer.opened = in.u8() != 0;
    answer.reason = in.text();
    answer.container = in.text();
    answer.durationMicroseconds = in.i64();
    answer.audio = in.u8() != 0;
    answer.video = in.u8() != 0;
    for (std::string* tag : {&answer.title, &answer.artist, &answer.album, &answer.genre, &answer.composer})
        *tag = in.text();
    answer.coverOffset = in.i64();
    const int64_t length = in.i64();
    const std::string_view bytes = in.view();
    answer.videoWidth = in.i32();
    answer.videoHeight = in.i32();
    const bool rotated = in.u8() != 0;
    const double degrees = in.f64();
    // An infinite or NaN angle is dropped and the rest of the answer kept.
    if (rotated && std::isfinite(degrees)) answer.videoRotation = degrees;
    answer.creationTime = in.text();
    // One check after all the reads covers them together. A negative length is refused before the
    // cast, which would turn -1 into a huge unsigned number.
    if (!in.ok() || length < 0 || answer.creationTime.size() > kMaxDateBytes) return std::nullopt;
    answer.coverLength = static_cast<uint64_t>(length);
    answer.coverBytes.assign(bytes.begin(), bytes.end());
    return answer;
}

}  // namespace platform
