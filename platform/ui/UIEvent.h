#pragma once
#include <cstdint>

namespace platform {

// An event the system sends the application. Only remote-control events
// (lock screen, control centre, headset buttons) are sent as such here;
// touches reach views through the driver.
struct UIEvent {
    enum Type : int64_t { Touches = 0, Motion = 1, RemoteControl = 2 };
    enum Subtype : int64_t {
        None = 0,
        RemoteControlPlay = 100,
        RemoteControlPause = 101,
        RemoteControlStop = 102,
        RemoteControlTogglePlayPause = 103,
        RemoteControlNextTrack = 104,
        RemoteControlPreviousTrack = 105,
        RemoteControlBeginSeekingBackward = 106,
        RemoteControlEndSeekingBackward = 107,
        RemoteControlBeginSeekingForward = 108,
        RemoteControlEndSeekingForward = 109,
    };
    int64_t type = RemoteControl;
    int64_t subtype = None;
};

// What takes remote-control events: a view, or the controller of a view, on
// the first responder's chain.
class UIRemoteControlReceiver {
public:
    virtual ~UIRemoteControlReceiver() = default;
    virtual void remoteControlReceivedWithEvent(const UIEvent& event) = 0;
};

}  // namespace platform
