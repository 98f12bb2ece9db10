#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/imaging/Geometry.h"
#include "platform/services/NotificationCenter.h"
#include "platform/ui/MPMoviePlayerController.h"

class CAlbumPlayerControls;

// An embedded movie player for a preview page: no controls of the platform's
// own (the page's control bar replaces them). Its content URL may only be set
// once the control bar is: set earlier, it fails with a std::logic_error that
// reads "CAlbumAssetPlayerController Exception: Set contentURL after setting
// controls.". Main thread.
class CAlbumAssetPlayerController : public platform::MPMoviePlayerController {
public:
    static constexpr const char* kExceptionName = "CAlbumAssetPlayerController Exception";
    static constexpr const char* kContentURLBeforeControls = "Set contentURL after setting controls.";

    static std::shared_ptr<CAlbumAssetPlayerController> initWithFrame(const platform::Rect& frame);

    void setFrame(const platform::Rect& frame);
    std::shared_ptr<CAlbumPlayerControls> playControls() const { return playControls_.lock(); }
    void setPlayControls(std::weak_ptr<CAlbumPlayerControls> controls) { playControls_ = std::move(controls); }
    // Keeps the bar (weakly) when it is another one.
    void setControls(const std::shared_ptr<CAlbumPlayerControls>& controls);
    void setContentURL(const std::optional<std::string>& url) override;

    // Once the movie can play, a pending time-out is dropped and load-state
    // changes are no longer heard.
    void videoLoadStateChanged(const platform::Notification& notification);
    void movieTimedOut() {}

private:
    std::weak_ptr<CAlbumPlayerControls> playControls_;
};
