#include "platform/imaging/AVAssetExportSession.h"
#include "platform/services/ContainerRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/imaging/LibavHandles.h"
#include "platform/imaging/MediaDemuxSession.h"
#include "platform/services/LockedField.h"
#include "platform/services/OwnedHandle.h"
#include "platform/services/WorkerThread.h"

namespace platform {
namespace {

constexpr int kIoBufferSize = 1024 * 1024;

struct OutputFormat {
    const char* type;
    const char* muxer;
    bool audioOnly;
    bool pcmOnly;
};
constexpr OutputFormat kOutputFormats[] = {
    {AVFileTypeAppleM4A, "ipod", true, false}, {AVFileTypeWAVE, "wav", true, true},
    {AVFileTypeAIFF, "aiff", true, true},      {AVFileTypeAppleM4V, "ipod", false, false},
    {AVFileTypeQuickTimeMovie, "mov", false, false},
};

const OutputFormat* outputFormatFor(const std::string& type) {
    for (const auto& f : kOutputFormats)
        if (type == f.type) return &f;
    return nullptr;
}

bool isPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

Error exportError(int64_t code, const std::string& reason) {
    Error error;
    error.domain = AVAssetExportSession::kErrorDomain;
    error.code = code;
    error.localizedDescription = code == AVAssetExportSession::kErrorFileAlreadyExists ? "File Already Exists"
                                                                                       : "Operation Stopped";
    error.localizedFailureReason = reason;
    return error;
}

// The output file, written through the muxer's own buffer.
struct OutputFile {
    UniqueFd fd;
    int error = 0;  // errno of the first failed write or seek
};

int writeOutput(void* opaque, uint8_t* data, int size) {
    auto* file = static_cast<OutputFile*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(file->fd.get(), data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            file->error = n < 0 ? errno : EIO;
            return AVERROR(file->error);
        }
        done += int(n);
    }
    return size;
}

int64_t seekOutput(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<OutputFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(file->fd.get(), &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(file->fd.get(), off_t(offset), whence & ~AVSEEK_FORCE);
    if (at < 0) {
        file->error = errno;
        return AVERROR(errno);
    }
    return int64_t(at);
}

void freeIo(AVIOContext* io) {
    const LibavLibrary& av = *LibavLibrary::get();
    av.av_free(io->buffer);
    av.avio_context_free(&io);
}
void freeOutputContext(AVFormatContext* f) { LibavLibrary::get()->avformat_free_context(f); }
using IoHandle = OwnedHandle<AVIOContext, freeIo>;
using OutputHandle = OwnedHandle<AVFormatContext, freeOutputContext>;

// The most the muxer may hold of the packets handed to it. It keeps a
// packet until every stream has one queued (or the queue spans more than
// ten seconds): an ordinary movie, read in the order of its times, has it
// hold a second or so; packets whose times never let it go would all be
// held.
constexpr uint64_t kMaxHeldBytes = 64ull << 20;
// What a held packet costs beside its bytes: the muxer's list entry, the
// packet, its buffer's reference and record, and the allocator's headers.
constexpr uint64_t kHeldPacketCost = 384;
constexpr const char* kTooMuchHeld =
    "The asset's packets are too far out of order to be copied within the memory an export may use.";

// The packets handed to the muxer, their bytes where they were received:
// each batch counted whole, as long as a packet of it is held, and each
// packet with what it costs, until the muxer lets them go. Used by the
// export's one thread (the muxer runs there); outlives the muxer.
class HeldPackets {
public:
    HeldPackets() = default;
    HeldPackets(const HeldPackets&) = delete;
    HeldPackets& operator=(const HeldPackets&) = delete;
    ~HeldPackets() {
        if (current_) release(current_);
    }

    // The packet as the library's, its bytes those of the batch, or null
    // when out of memory.
    libav::PacketHandle packetOf(const LibavLibrary& av, const MediaPackets::PacketView& given, AVBufferRef* batch) {
        if (!current_ || current_->bytes->buffer != batch->buffer) {
            auto* next = new (std::nothrow) Batch{this, av.av_buffer_ref(batch), 1};
            if (next && !next->bytes) {
                delete next;
                next = nullptr;
            }
            if (!next) return nullptr;
            bytes_ += next->bytes->size;
            if (current_) release(current_);
            current_ = next;
        }
        libav::PacketHandle made(av.av_packet_alloc());
        if (!made) return nullptr;
        // The packet's bytes are followed by the batch's own or its padding.
        auto* data = reinterpret_cast<uint8_t*>(const_cast<char*>(given.data.data()));
        made->buf = av.av_buffer_create(data, given.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, releasePacket, current_,
                                        AV_BUFFER_FLAG_READONLY);
        if (!made->buf) return nullptr;
        ++current_->packets;
        bytes_ += kHeldPacketCost;
        made->data = data;
        made->size = int(given.data.size());
        MediaDemuxSession::copyFields(given, *made);
        return made;
    }
    uint64_t bytes() const { return bytes_; }

private:
    // A batch some packets of which are held (or the one being taken).
    struct Batch {
        HeldPackets* owner;
        AVBufferRef* bytes;
        size_t packets;  // held, and one while it is the current batch
    };
    static void releasePacket(void* opaque, uint8_t*) {
        auto* batch = static_cast<Batch*>(opaque);
        batch->owner->bytes_ -= kHeldPacketCost;
        release(batch);
    }
    static void release(Batch* batch) {
        if (--batch->packets > 0) return;
        batch->owner->bytes_ -= batch->bytes->size;
        LibavLibrary::get()->av_buffer_unref(&batch->bytes);
        delete batch;
    }

    Batch* current_ = nullptr;
    uint64_t bytes_ = 0;
};

}  // namespace

std::shared_ptr<AVAssetExportSession> AVAssetExportSession::exportSessionWithAssetPresetName(
    std::shared_ptr<AVURLAsset> asset, const std::string& presetName) {
    if (!asset || presetName != AVAssetExportPresetPassthrough) return nullptr;
    return std::make_shared<AVAssetExportSession>(std::move(asset));
}

std::string AVAssetExportSession::outputURL() const { return LockedField::read(mutex_, outputURL_); }

void AVAssetExportSession::setOutputURL(std::string path) {
    LockedField::replace(mutex_, outputURL_, std::move(path));
}

std::string AVAssetExportSession::outputFileType() const {
    return LockedField::read(mutex_, outputFileType_);
}

void AVAssetExportSession::setOutputFileType(std::string type) {
    LockedField::replace(mutex_, outputFileType_, std::move(type));
}

std::optional<Error> AVAssetExportSession::error() const { return LockedField::read(mutex_, error_); }

void AVAssetExportSession::cancelExport() { cancelled_.store(true); }

void AVAssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler) {
    std::string output;
    std::string type;
    {
        std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
        output = outputURL_;
        type = outputFileType_;
    }
    status_.store(AVAssetExportSessionStatus::Waiting);
    // The asset's file is resolved now, through the hooks of the owner
    // current at the call: the worker may outlive it.
    auto source = asset_->resolvedFilePath();
    auto self = shared_from_this();
    auto worker = WorkerThread::detachNewThread("asset export", [self, source, output, type, handler] {
        self->status_.store(AVAssetExportSessionStatus::Exporting);
        self->finish(self->run(source, output, type), handler);
    });
    if (!worker) finish(Outcome{AVAssetExportSessionStatus::Failed, exportError(kErrorUnknown, "No worker could start.")},
                        std::move(handler));
}

void AVAssetExportSession::finish(Outcome outcome, std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(outcome.error);
    }
    if (outcome.status == AVAssetExportSessionStatus::Completed) progress_.store(1.0f);
    status_.store(outcome.status);
    if (handler) handler();
}

AVAssetExportSession::Outcome AVAssetExportSession::run(const std::optional<std::string>& source,
                                                        const std::string& output, const std::string& type) {
    using Status = AVAssetExportSessionStatus;
    auto failed = [](int64_t code, const std::string& reason) { return Outcome{Status::Failed, exportError(code, reason)}; };
    if (cancelled_.load()) return Outcome{Status::Cancelled, std::nullopt};
    const OutputFormat* format = outputFormatFor(type);
    if (!format) return failed(kErrorIncompatible, "The output file type is not one that can be written.");
    if (output.empty() || output.front() != '/') return failed(kErrorCannotWrite, "No output file was given.");
    if (!source) return failed(kErrorCannotOpen, "No file stands for the asset's URL.");

    // The file is parsed by the media probe, which hands over the packets
    // of the chosen streams; they are copied into the output here.
    std::string why;
    auto input = MediaDemuxSession::open(*source, &why);
    if (!input) return failed(kErrorCannotOpen, why);
    const MediaTracks& tracks = input->tracks();
    const LibavLibrary& av = *LibavLibrary::get();

    // Declared before the muxer, which lets the packets it holds go when
    // it is freed.
    HeldPackets held;
    OutputHandle out;
    {
        AVFormatContext* made = nullptr;
        if (av.avformat_alloc_output_context2(&made, nullptr, format->muxer, nullptr) < 0 || !made)
            return failed(kErrorUnknown, "The output could not be set up.");
        out.reset(made);
    }
    // Audio and video streams only; a cover picture is a video stream marked
    // as attached and is left out too.
    std::vector<int> streamMap(tracks.tracks.size(), -1);
    MediaPackets::Request request;
    for (size_t i = 0; i < tracks.tracks.size(); ++i) {
        const MediaTracks::Track& in = tracks.tracks[i];
        const bool audio = in.isAudio();
        const bool video = in.isVideo();
        if (!audio && !video) continue;
        if (video && format->audioOnly) return failed(kErrorIncompatible, "The output file type holds no video.");
        const auto codecId = static_cast<AVCodecID>(in.codecId);
        if (format->pcmOnly && !isPcm(codecId))
            return failed(kErrorIncompatible, "The output file type holds uncompressed audio only.");
        if (av.avformat_query_codec(out->oformat, codecId, FF_COMPLIANCE_NORMAL) == 0)
            return failed(kErrorIncompatible, "The output file type cannot hold the asset's codec.");
        if (!in.timeBaseValid() || request.streams.size() >= MediaPackets::kMaxStreams)
            return failed(kErrorCannotOpen, "The asset's data cannot be read.");
        AVStream* stream = av.avformat_new_stream(out.get(), nullptr);
        if (!stream || !in.fillParameters(av, stream->codecpar))
            return failed(kErrorUnknown, "The output could not be set up.");
        stream->codecpar->codec_tag = 0;
        stream->time_base = in.timeBase();
        streamMap[i] = stream->index;
        request.streams.push_back(int(i));
    }
    if (out->nb_streams == 0) return failed(kErrorIncompatible, "The asset has no audio or video to export.");

    // The output is created here and never replaces a file.
    OutputFile file;
    // In the export pool (the application's own caches) it is reached from
    // the container's root, no step a link.
    std::error_code opened;
    file.fd = ContainerRoot::openPath(output, O_WRONLY | O_CREAT | O_EXCL, 0644, &opened);
    if (!file.fd) {
        const int err = opened.value();
        return failed(err == EEXIST ? kErrorFileAlreadyExists : kErrorCannotWrite,
                      err == EEXIST ? "A file exists at the output URL." : std::strerror(err));
    }
    auto removeOutput = [&](Outcome outcome) {
        file.fd.reset();
        ContainerRoot::removeItem(output);
        return outcome;
    };
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kIoBufferSize));
    if (!buffer) return removeOutput(failed(kErrorUnknown, "Out of memory."));
    IoHandle io(av.avio_alloc_context(buffer, kIoBufferSize, 1, &file, nullptr, writeOutput, seekOutput));
    if (!io) {
        av.av_free(buffer);
        return removeOutput(failed(kErrorUnknown, "Out of memory."));
    }
    out->pb = io.get();
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    auto writeFailed = [&] {
        return removeOutput(failed(kErrorCannotWrite, file.error ? std::strerror(file.error) : "The output could not be written."));
    };
    if (av.avformat_write_header(out.get(), nullptr) < 0) {
        if (file.error) return writeFailed();
        return removeOutput(failed(kErrorIncompatible, "The output file type cannot hold the asset's streams."));
    }

    const double total = tracks.durationMicroseconds > 0 ? double(tracks.durationMicroseconds) / AV_TIME_BASE : 0.0;
    bool cancelled = false;
    bool tooMuchHeld = false;
    bool writeError = false;
    bool outOfMemory = false;
    const auto ended = input->stream(request, [&](const MediaPackets::PacketView& given, AVBufferRef* batch) {
        cancelled = cancelled_.load();
        if (cancelled) return false;
        const MediaTracks::Track& in = tracks.tracks[size_t(given.stream)];
        AVStream* to = out->streams[streamMap[size_t(given.stream)]];
        libav::PacketHandle packet = held.packetOf(av, given, batch);
        if (!packet) {
            outOfMemory = true;
            return false;
        }
        if (total > 0 && packet->pts != AV_NOPTS_VALUE) {
            const double at = double(packet->pts - (in.startTime != AV_NOPTS_VALUE ? in.startTime : 0)) *
                              av_q2d(in.timeBase());
            progress_.store(float(std::min(std::max(at / total, 0.0), 1.0)));
        }
        av.av_packet_rescale_ts(packet.get(), in.timeBase(), to->time_base);
        packet->stream_index = to->index;
        packet->pos = -1;
        // Takes the packet's data, leaving the packet empty. The muxer keeps
        // a packet until every stream has one queued, so what it holds is
        // bounded here.
        writeError = av.av_interleaved_write_frame(out.get(), packet.get()) < 0;
        tooMuchHeld = !writeError && held.bytes() > kMaxHeldBytes;
        return !writeError && !tooMuchHeld;
    });
    if (cancelled) return removeOutput(Outcome{Status::Cancelled, std::nullopt});
    if (writeError) return writeFailed();
    if (outOfMemory) return removeOutput(failed(kErrorUnknown, "Out of memory."));
    if (tooMuchHeld) {
        std::fprintf(stderr, "[media] an export stopped: %s\n", kTooMuchHeld);
        return removeOutput(failed(kErrorOutOfMemory, kTooMuchHeld));
    }
    if (ended != MediaDemuxSession::StreamEnd::EndOfFile)
        return removeOutput(failed(kErrorCannotOpen, "The asset's data cannot be read."));
    if (av.av_write_trailer(out.get()) < 0) return writeFailed();
    av.avio_flush(io.get());
    if (file.error || io->error < 0) return writeFailed();
    if (::close(file.fd.release()) != 0) return removeOutput(failed(kErrorCannotWrite, std::strerror(errno)));
    return Outcome{Status::Completed, std::nullopt};
}

}  // namespace platform
