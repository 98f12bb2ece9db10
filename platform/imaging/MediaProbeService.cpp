/*
 * Answers messages from one socket in a loop: a probe message by opening the file with libav and
 * copying out what fits a bounded answer, the others through a MediaDemuxService. Control runs
 * from serve() through loadAndConfine() into the loop, and both come before the first message is
 * read. The MediaDemuxService lives as long as the loop, so a conversation can span several
 * messages. The descriptor that arrives with a probe message passes to probe(), which takes it
 * over.
 */
#include "platform/imaging/MediaProbeService.h"

#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <vector>

#include "platform/helper/HelperMessage.h"
#include "platform/helper/HelperSandbox.h"
#include "platform/imaging/AttachedPicturePlace.h"
#include "platform/imaging/MediaDemuxService.h"
#include "platform/imaging/MediaInput.h"
#include "platform/imaging/MediaTracks.h"

namespace platform {
namespace {

// Looks in the container's metadata first and then in each stream's in order, as some formats, Ogg
// among them, keep their tags on a stream. The first entry found wins, even an empty one.
std::string tagOf(const LibavLibrary& av, const AVFormatContext* format, const char* key) {
    const AVDictionaryEntry* entry = av.av_dict_get(format->metadata, key, nullptr, 0);
    for (unsigned i = 0; !entry && i < format->nb_streams; ++i)
        entry = av.av_dict_get(format->streams[i]->metadata, key, nullptr, 0);
    if (!entry || !entry->value) return {};
    std::string tag(entry->value);
    if (tag.size() > MediaProbeAnswer::kMaxTagBytes) tag.resize(MediaProbeAnswer::kMaxTagBytes);
    return tag;
}

}  // namespace

// A file that does not open leaves only the reason set. The duplicate descriptor is closed on both
// ways out; when it could not be made, the file is still answered, but without a cover.
MediaProbeAnswer MediaProbeService::probe(int fd, const std::string& extension) {
    MediaProbeAnswer answer;
    // Kept for the cover's place: the library's handle closes its own.
    const int cover = ::dup(fd);
    std::string why;
    libav::FormatHandle format = MediaInput::open(fd, &why, extension);
    if (!format) {
        if (cover >= 0) ::close(cover);
        answer.reason = why;
        return answer;
    }
    const LibavLibrary& av = *LibavLibrary::get();
    answer.opened = true;
    answer.container = format->iformat->name;
    if (format->duration != AV_NOPTS_VALUE && format->duration >= 0) answer.durationMicroseconds = format->duration;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            const AVPacket& picture = stream->attached_pic;
            // Both cover fields still unset means that no picture was taken yet, so the first
            // usable one wins. A picture neither located in the file nor within kMaxCoverBytes
            // sets nothing, and a later one gets its turn.
            if (answer.coverOffset < 0 && answer.coverBytes.empty() && picture.data && picture.size > 0 && cover >= 0) {
                // Ogg keeps its pictures Base64-encoded in its comments,
                // never as they are.
                const auto place = answer.container == "ogg"
                                       ? std::nullopt
                                       : AttachedPicturePlace::locateIn(
                                             cover, std::span<const uint8_t>(picture.data, size_t(picture.size)),
                                             picture.pos);
                if (place) {
                    answer.coverOffset = static_cast<int64_t>(place->offset);
                    answer.coverLength = place->length;
                } else if (static_cast<size_t>(picture.size) <= MediaProbeAnswer::kMaxCoverBytes) {
                    answer.coverBytes.assign(picture.data, picture.data + picture.size);
                }
            }
            // libav gives a cover a video stream of its own; passing over it here keeps a song
            // with a cover from being answered as video.
            continue;
        }
        answer.audio |= stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        answer.video |= stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    }
    const int best = av.av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0) {
        const MediaTracks tracks = MediaTracks::of(av, format.get());
        // The tracks stop at MediaTracks::kMaxTracks while the library chooses among all streams:
        // with 5000 streams and a best of 4500, there are 4096 tracks and the size stays unset.
        if (size_t(best) < tracks.tracks.size()) {
            answer.videoWidth = tracks.tracks[size_t(best)].width;
            answer.videoHeight = tracks.tracks[size_t(best)].height;
            answer.videoRotation = tracks.tracks[size_t(best)].rotation;
        }
    }
    if (const AVDictionaryEntry* date = av.av_dict_get(format->metadata, "creation_time", nullptr, 0); date && date->value)
        answer.creationTime = std::string(date->value).substr(0, MediaProbeAnswer::kMaxDateBytes);
    answer.title = tagOf(av, format.get(), "title");
    answer.artist = tagOf(av, format.get(), "artist");
    answer.album = tagOf(av, format.get(), "album");
    answer.genre = tagOf(av, format.get(), "genre");
    answer.composer = tagOf(av, format.get(), "composer");
    if (cover >= 0) ::close(cover);
    return answer;
}

bool MediaProbeService::loadAndConfine() {
    if (!LibavLibrary::get()) return false;
    // The bound starts from what is in use now, so the library must be loaded already: with 200
    // MiB in use, the limit becomes 328 MiB. Loaded later, the library would itself use up the
    // file's share.
    return HelperSandbox::confine(HelperSandbox::addressSpaceInUse() + kLibraryBytes, kCpuSeconds, false);
}

int MediaProbeService::serve(int socket, FailureCount failedAllocations) {
    // The application gone (ended, or killed), this process ends too, even
    // in the middle of a file.
    HelperSandbox::exitWhenClosed(socket);
    // Room in the socket for a few batches of packets that the application
    // has not taken yet, so that a stream is read ahead in steps of that
    // much (the system may allow less).
    const int room = int(kSocketBytes);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (!LibavLibrary::get()) return 2;
    loadAndConfine();
    char head[HelperMessage::kHeaderBytes];
    std::string payload;
    MediaDemuxService packets;
    for (;;) {
        int file = -1;
        if (!HelperMessage::readAll(socket, head, sizeof head, &file)) return 0;
        const auto header = HelperMessage::header(head, kProbe, MediaDemuxService::kStream, kMaxPayload);
        payload.resize(header ? header->second : 0);
        const bool probing = header && header->first == kProbe;
        // A probe needs its descriptor, while a packet message may come without one. A malformed
        // message ends the process with status 2, and a descriptor that came with it is closed
        // here because nothing has taken it over yet.
        if (!header || (probing && file < 0) || !HelperMessage::readAll(socket, payload.data(), payload.size())) {
            if (file >= 0) ::close(file);
            return 2;
        }
        HelperSandbox::allowCpuSeconds(kFileSeconds);
        if (!probing) {
            // A conversation of packets: each message its own processor time.
            if (!packets.answer(socket, header->first, payload, file, failedAllocations)) return 0;
            if (::mallinfo2().fordblks > kKeptFreeBytes) ::malloc_trim(0);
            continue;
        }
        // A failed allocation need not make the opening fail, as the library may carry on with
        // something left out. Comparing the count before and after catches this, and the whole
        // answer is then replaced, even one marked as opened.
        const uint64_t failedBefore = failedAllocations();
        HelperMessage::Reader in(payload);
        const std::string extension = in.text();
        MediaProbeAnswer answer = probe(file, in.ok() ? extension : std::string());
        if (failedAllocations() != failedBefore) {
            answer = MediaProbeAnswer();
            answer.reason = MediaProbeAnswer::kOutOfBounds;
        }
        if (!HelperMessage::sendFrame(socket, kProbe, answer.payload())) return 0;
        // What a large file's opening left free in the heap goes back, so
        // that it does not count against the next file's bound.
        if (::mallinfo2().fordblks > kKeptFreeBytes) ::malloc_trim(0);
    }
}

}  // namespace platform
