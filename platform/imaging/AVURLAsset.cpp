/*
 * Reads a media file once on a worker and answers later questions from the stored result, under
 * one mutex. loadValuesAsynchronouslyForKeys() notes the keys, queues the handler and starts the
 * worker; the worker turns the URL into a path, read() examines the file, and finish() stores the
 * outcome and runs the queued handlers. The known keys share that single load, so they differ only
 * in whether they were asked for. The first outcome is final: after a failure or a cancel the file
 * is not read again.
 */
#include "platform/imaging/AVURLAsset.h"

#include <algorithm>

#include "platform/imaging/MediaDemuxSession.h"
#include "platform/services/PlatformHooks.h"
#include "platform/services/WorkerThread.h"

namespace platform {
namespace {

// Packets read at most to find samples marked as encrypted.
constexpr int kProtectionProbePackets = 16;

bool knownKey(const std::string& key) { return key == "tracks" || key == "playable" || key == "duration"; }

Error assetError(int64_t code, const std::string& description, const std::string& reason) {
    Error error;
    error.domain = AVURLAsset::kErrorDomain;
    error.code = code;
    error.localizedDescription = description;
    error.localizedFailureReason = reason;
    return error;
}

}  // namespace

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const std::string& url) {
    return std::make_shared<AVURLAsset>(url);
}

std::optional<std::string> AVURLAsset::localPath(const Resolver& resolver) const {
    if (!url_.empty() && url_.front() == '/') return url_;
    if (resolver) return resolver(url_);
    return std::nullopt;
}

std::optional<std::string> AVURLAsset::resolvedFilePath() const {
    return localPath(PlatformHooks::installed()->assetURLResolver);
}

// Static and free of the asset's state, so the slow file work runs without the mutex; the caller
// hands the result to finish().
AVURLAsset::Loaded AVURLAsset::read(const std::string& path) {
    Loaded loaded;
    std::string why;
    auto session = MediaDemuxSession::open(path, &why);
    if (!session) {
        loaded.error = assetError(kErrorCannotOpen, "Cannot Open", why);
        return loaded;
    }
    const LibavLibrary& av = *LibavLibrary::get();
    const MediaTracks& tracks = session->tracks();
    loaded.opened = true;
    bool decodable = false;
    MediaPackets::Request request;
    for (size_t i = 0; i < tracks.tracks.size(); ++i) {
        const MediaTracks::Track& track = tracks.tracks[i];
        // Tracks past kMaxStreams still count for video, audio and decoders below, but their
        // packets are not part of the protection probe.
        if (request.streams.size() < MediaPackets::kMaxStreams) request.streams.push_back(int(i));
        if (!track.isVideo() && !track.isAudio()) continue;
        loaded.video |= track.isVideo();
        loaded.audio |= track.isAudio();
        // One audio or video track with a decoder is enough; the others may lack one.
        decodable |= av.avcodec_find_decoder(static_cast<AVCodecID>(track.codecId)) != nullptr;
    }
    loaded.decodable = decodable;
    // A negative value stands for an unknown length. AV_TIME_BASE is a million units a second, so
    // 2500000 becomes 2.5 seconds.
    if (tracks.durationMicroseconds >= 0)
        loaded.duration = CMTimeMake(tracks.durationMicroseconds, AV_TIME_BASE);
    else
        loaded.duration = kCMTimeIndefinite;
    // Protected content: samples that carry encryption information (the
    // MPEG-4 reader marks each sample of a CENC track so), among the first
    // packets.
    int seen = 0;
    request.maxPackets = kProtectionProbePackets;
    while (seen < kProtectionProbePackets && !loaded.protectedContent) {
        const auto batch = session->read(request);
        // A read error only ends the probe: the file did open, and what was learned so far stands.
        if (!batch) break;
        for (const auto& packet : batch->packets) loaded.protectedContent |= packet.encrypted;
        seen += int(batch->packets.size());
        // An empty batch must end the loop, since it would not move `seen` forward. Otherwise the
        // next request shrinks to what is left: after 10 packets, 6 more.
        if (batch->end != MediaPackets::End::More || batch->packets.empty()) break;
        request.maxPackets = uint32_t(kProtectionProbePackets - seen);
    }
    return loaded;
}

void AVURLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> handler) {
    bool start = false;
    bool runNow = false;
    {
        std::lock_guard lock(mutex_);
        // Noted even when the load is done, so that a key first asked for now gets its final
        // status instead of Unknown.
        for (const auto& key : keys)
            if (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) keys_.push_back(key);
        if (done_) {
            runNow = true;
        } else {
            // Queued under the same lock that saw done_ false: finish() sets done_ and takes the
            // list in one step, so no handler is left behind. Only the caller that finds loading_
            // false starts a worker.
            if (handler) handlers_.push_back(std::move(handler));
            start = !loading_;
            loading_ = true;
        }
    }
    if (runNow) {
        // Already loaded: the handler still runs on a worker, as a load's would.
        WorkerThread::detachNewThread("asset load", [handler = std::move(handler)] {
            if (handler) handler();
        });
        return;
    }
    if (!start) return;
    // The worker owns a reference, so the asset lives until its load ends even if the caller drops
    // it.
    auto self = shared_from_this();
    // The hooks of the owner current now: the worker may outlive it.
    auto worker = WorkerThread::detachNewThread("asset load", [self, hooks = PlatformHooks::installed()] {
        if (hooks->assetLoad) hooks->assetLoad(self->url_);
        {
            std::lock_guard lock(self->mutex_);
            // cancelLoading() has already gone through finish() and run the handlers, so the file
            // need not be opened.
            if (self->cancelled_) return;
        }
        Loaded loaded;
        if (auto path = self->localPath(hooks->assetURLResolver)) {
            loaded = read(*path);
        } else {
            loaded.error = assetError(kErrorCannotOpen, "Cannot Open", "No file stands for the URL.");
        }
        // If a cancel came during the read, done_ is already set and this result is dropped.
        self->finish(std::move(loaded), false);
    });
    // Without a worker the load fails at once, and the handlers run on the calling thread before
    // this method returns.
    if (!worker) finish(Loaded{false, assetError(kErrorCannotOpen, "Cannot Open", "No worker could start.")}, false);
}

void AVURLAsset::finish(Loaded loaded, bool cancelled) {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex_);
        // The worker and cancelLoading() can both arrive here; the first one decides the outcome
        // and the handlers run once.
        if (done_) return;
        done_ = true;
        loading_ = false;
        cancelled_ = cancelled;
        loaded_ = std::move(loaded);
        handlers.swap(handlers_);
    }
    // Called after the mutex is released, because a handler will usually ask for
    // statusOfValueForKey() or playable(), which lock it again, and std::mutex is not recursive.
    for (auto& h : handlers) h();
}

void AVURLAsset::cancelLoading() {
    {
        std::lock_guard lock(mutex_);
        // Without a load under way nothing changes, so a later load can still start. Should the
        // load end between this check and finish(), its result stays.
        if (!loading_) return;
    }
    finish(Loaded{}, true);
}

AVKeyValueStatus AVURLAsset::statusOfValueForKey(const std::string& key, std::optional<Error>* error) const {
    std::lock_guard lock(mutex_);
    // Cleared first, so an error left from an earlier call cannot be taken for this key's. Only
    // Failed fills it in; Cancelled leaves it empty.
    if (error) error->reset();
    const bool requested = std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    if (!requested) return AVKeyValueStatus::Unknown;
    if (!done_) return AVKeyValueStatus::Loading;
    if (cancelled_) return AVKeyValueStatus::Cancelled;
    // Checked only once the load is done: until then an unknown key that was asked for reports
    // Loading like the others.
    if (!knownKey(key)) {
        if (error) *error = assetError(kErrorUnknownKey, "Unknown key", "The asset has no value \"" + key + "\".");
        return AVKeyValueStatus::Failed;
    }
    if (!loaded_.opened) {
        if (error) *error = loaded_.error;
        return AVKeyValueStatus::Failed;
    }
    return AVKeyValueStatus::Loaded;
}

bool AVURLAsset::playable() const {
    std::lock_guard lock(mutex_);
    return done_ && loaded_.opened && (loaded_.video || loaded_.audio) && loaded_.decodable &&
           !loaded_.protectedContent;
}

bool AVURLAsset::hasProtectedContent() const {
    std::lock_guard lock(mutex_);
    return done_ && loaded_.protectedContent;
}

// Unlike playable(), this does not ask for a decoder.
bool AVURLAsset::exportable() const {
    std::lock_guard lock(mutex_);
    return done_ && loaded_.opened && (loaded_.video || loaded_.audio) && !loaded_.protectedContent;
}

CMTime AVURLAsset::duration() const {
    std::lock_guard lock(mutex_);
    // After a failed or cancelled load this is still the invalid time, the default of Loaded.
    return done_ ? loaded_.duration : kCMTimeInvalid;
}

bool AVURLAsset::hasVideo() const {
    std::lock_guard lock(mutex_);
    return done_ && loaded_.video;
}

bool AVURLAsset::hasAudio() const {
    std::lock_guard lock(mutex_);
    return done_ && loaded_.audio;
}

}  // namespace platform
