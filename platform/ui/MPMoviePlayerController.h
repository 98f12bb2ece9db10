#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/imaging/AVPlayer.h"
#include "platform/services/KeyValueObservation.h"

namespace platform {

class UIView;

enum class MPMoviePlaybackState : int64_t {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
    Interrupted = 3,
    SeekingForward = 4,
    SeekingBackward = 5,
};

// Load state bits.
constexpr int64_t MPMovieLoadStateUnknown = 0;
constexpr int64_t MPMovieLoadStatePlayable = 1;
constexpr int64_t MPMovieLoadStatePlaythroughOK = 2;
constexpr int64_t MPMovieLoadStateStalled = 4;

enum class MPMovieControlStyle : int64_t { None = 0, Embedded = 1, Fullscreen = 2, Default = Embedded };

enum class MPMovieFinishReason : int64_t { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

// The older movie player: one content URL played on a player of its own (the
// platform's player without sound, on the run loop's clock), shown in its
// view. It posts its four notifications with itself as the object, on the
// main thread: a playback-state change, the end of playback (with the reason
// under kFinishReasonKey, and the error under "error" when it failed), the
// duration once known, and a load-state change. Main thread.
class MPMoviePlayerController : public std::enable_shared_from_this<MPMoviePlayerController> {
public:
    static constexpr const char* kPlaybackStateDidChangeNotification =
        "MPMoviePlayerPlaybackStateDidChangeNotification";
    static constexpr const char* kPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
    static constexpr const char* kDurationAvailableNotification = "MPMovieDurationAvailableNotification";
    static constexpr const char* kLoadStateDidChangeNotification = "MPMoviePlayerLoadStateDidChangeNotification";
    // userInfo key of the finish notification: the MPMovieFinishReason.
    static constexpr const char* kFinishReasonKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

    static std::shared_ptr<MPMoviePlayerController> initWithContentURL(std::optional<std::string> url);
    MPMoviePlayerController();
    virtual ~MPMoviePlayerController();
    MPMoviePlayerController(const MPMoviePlayerController&) = delete;
    MPMoviePlayerController& operator=(const MPMoviePlayerController&) = delete;

    // A URL names the movie as the platform's URL assets take it (an absolute
    // path is a file). A new URL stops what plays and forgets the old movie.
    const std::optional<std::string>& contentURL() const { return contentURL_; }
    virtual void setContentURL(const std::optional<std::string>& url);
    MPMovieControlStyle controlStyle() const { return controlStyle_; }
    void setControlStyle(MPMovieControlStyle style) { controlStyle_ = style; }

    MPMoviePlaybackState playbackState() const { return playbackState_; }
    int64_t loadState() const { return loadState_; }
    // Seconds; 0 until the duration-available notification.
    double duration() const { return duration_; }
    // Seconds from the start; 0 without a movie.
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);

    // Starts loading the movie.
    void prepareToPlay();
    // Plays once the movie is loaded (at once when it is).
    virtual void play();
    void pause();
    // Stops and returns to the start.
    void stop();

    // The view that shows the movie.
    const std::shared_ptr<UIView>& view() const { return view_; }
    // The player under the movie (none before loading starts).
    const std::shared_ptr<AVPlayer>& player() const { return player_; }

private:
    void itemStatusChanged(AVPlayerItemStatus status);
    void startPlaying();
    void setPlaybackState(MPMoviePlaybackState state);
    void setLoadState(int64_t state);
    void finished(MPMovieFinishReason reason, const std::optional<std::string>& error);
    void dropMovie();
    void post(const char* name, std::map<std::string, std::any> userInfo = {});

    std::optional<std::string> contentURL_;
    MPMovieControlStyle controlStyle_ = MPMovieControlStyle::Default;
    MPMoviePlaybackState playbackState_ = MPMoviePlaybackState::Stopped;
    int64_t loadState_ = MPMovieLoadStateUnknown;
    double duration_ = 0.0;
    bool playWhenReady_ = false;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<AVPlayer> player_;
    KeyValueObservers<AVPlayerItemStatus>::Token itemStatus_;
    // Registration key of the end-of-play observation.
    std::shared_ptr<int> endObserver_;
};

}  // namespace platform
