#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/Geometry.h"
#include "platform/ui/ScreenDescription.h"

namespace platform {

class UIScrollView;
class UITextField;
class UIView;
class UIWindow;

// Acts on the screen the way a finger would, by what the screen shows: its
// description (ScreenDescriber). While an alert or action sheet is open only
// its buttons and fields can be reached, and what a presented sheet or picker
// covers is not on screen (ScreenCover). Every verb answers whether it did
// something; when not, lastError() says why.
class UIDriver {
public:
    // Drives the key window unless a window is given.
    UIDriver() = default;
    explicit UIDriver(std::shared_ptr<UIWindow> window) : window_(std::move(window)) {}
    void setWindow(std::shared_ptr<UIWindow> window) { window_ = std::move(window); }
    std::shared_ptr<UIWindow> window() const;

    ScreenDescription describe() const;
    std::string screenText() const { return describe().text(); }

    // Taps what shows the title: an alert button, a bar button or back
    // button, a button, a segment, a field (by its placeholder or text), a
    // label (the finger lands on it: whatever takes the touch there reacts),
    // a row (by its text) or a tile (by its text, its name or "tile N"), in
    // that order of preference. A button inside a row is also named by the
    // row: "row 3 (search)".
    bool tap(const std::string& title);
    bool tapRow(int64_t number);
    bool tapTile(int64_t number);
    bool swipeRow(int64_t number);
    // Taps the select button of row N (rows that have one, such as file rows).
    bool markRow(int64_t number);
    bool toggleSwitch(int64_t number);
    // Drags the front-most slider on screen to the value and lifts the
    // finger inside it.
    bool slide(double value);
    // Types into the field that has focus.
    bool type(const std::string& text);
    bool pressReturn();
    // Empties the field that has focus (its clear button).
    bool clear();
    // Pulls the content of the scroll view on top down, as for a refresh:
    // the front-most visible scroll view that has a refresh control.
    bool pull();
    bool pressAlertButton(const std::string& title);
    bool back();
    // Answers the picker on screen (the front-most image or document
    // picker) with a file, as a person choosing it would, then lets the main
    // loop run until the picker is closed (up to 30 seconds of real time: the
    // delegate may take the picture in on another thread).
    bool pick(const std::string& path);
    // Lets the main run loop run for that many seconds (a driven clock moves
    // on by exactly that much).
    void wait(double seconds);
    // Runs the main loop until no animation or transition is in flight (or
    // the timeout passes), then runs what was posted.
    bool settle(double timeoutSeconds = 10.0);

    // A finger tap on a view: the touch goes to the view that the window's
    // hit test finds at the view's centre (the view itself when it has no
    // area or is not in a window); the nearest control on the way up takes
    // it, else a gesture recognizer, else the table row it lies in.
    bool tapView(const std::shared_ptr<UIView>& view);
    // Fingers tapping at a point of a view (its own coordinates), that many
    // times: the touch goes to the view the window's hit test finds there;
    // a single one-finger tap goes as tapView's does, other taps only to the
    // tap recognizers on the way up that require exactly those taps and
    // fingers (one that waits for another such recognizer to fail yields).
    bool tapAt(const std::shared_ptr<UIView>& view, Point point, int64_t taps = 1, int64_t fingers = 1);

    // A finger on the screen where nothing is named, as on a picture: one
    // finger taps the window that many times at a point of it (window
    // coordinates), its centre when no point is given. Goes as tapAt does.
    bool touch(std::optional<Point> point = std::nullopt, int64_t taps = 1);

    // Pages the front-most visible paging scroll view by one page, as a
    // finger's swipe would (dragging, then decelerating to the new offset):
    // "next" and "previous" along the axis its content is longer in (down
    // first), "left" and "right" across.
    // Without deceleration the drag ends on the new offset: did-end-dragging
    // tells that nothing decelerates and did-end-decelerating does not come.
    bool page(const std::string& direction, bool decelerate = true);
    // Scrolls the list in front (the front-most table longer than the
    // screen) by a page of rows, "down" or "up", as a finger's flick would.
    bool scroll(const std::string& direction);

    // The system runs short of memory: posts the application's memory-warning
    // notification, which every view controller whose view has loaded hears
    // (on screen or not), in the order their views loaded.
    bool memoryWarning();

    // One position of a finger that drags, in the coordinates of the view
    // the drag starts on, with its velocity (points per second) there.
    struct DragStep {
        Point location;
        Point velocity;
    };
    // A finger drag on a view, played as steps: it begins at the first step,
    // changes at every later one and ends at the last. The drag recognizer
    // of the view or of its nearest ancestor that has one takes it.
    bool drag(const std::shared_ptr<UIView>& view, const std::vector<DragStep>& steps);

    const std::string& lastError() const { return error_; }

private:
    bool fail(const std::string& message);
    // The field that has focus, when a finger could have tapped it: no alert
    // is open over it and no presented sheet covers it; empty (with the
    // reason) otherwise.
    std::shared_ptr<UITextField> focusedField();
    // Row N of the screen, its table scrolled to show it when it is away;
    // empty (with the reason) when there is none. `d` holds the element.
    const ScreenElement* rowInView(ScreenDescription& d, int64_t number);
    // The front-most visible view that is wanted, once no alert is open;
    // empty when none (the reason set when there is an alert or no window).
    std::shared_ptr<UIView> frontView(const std::function<bool(UIView&)>& wanted);
    // A finger drags the scroll view to the offset and lets go.
    void fling(const std::shared_ptr<UIScrollView>& scroll, Point offset, bool decelerate);
    bool activate(const ScreenElement& element);
    // A one-finger single touch on `target` at a point of the window, passed
    // up its superviews: a control, else a gesture recognizer, else a row.
    bool touchChain(const std::shared_ptr<UIView>& target, Point location);

    std::shared_ptr<UIWindow> window_;
    std::string error_;
};

}  // namespace platform
