/*
 * Plays a user's acts on the live interface: taps, drags, page turns, list scrolls, typing, alert
 * answers and file picks. Acts that name something take a fresh description of the window, look
 * the element up in it and run the element's own action or send a touch through the view tree;
 * gestures on scroll views and pickers search the views directly. Elements before the
 * description's interactiveFrom() index lie behind an open alert and are refused. Acts answer true
 * or false, and a refusal leaves its reason in error_. The run loop turns only in pick, wait and
 * settle, so a caller lets animations finish with settle before reading the screen again.
 */
#include "platform/driver/UIDriver.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/ui/ScreenCover.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIDocumentPickerViewController.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UIPanGestureRecognizer.h"
#include "platform/ui/UIRefreshControl.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UISlider.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITapGestureRecognizer.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewAnimation.h"
#include "platform/ui/UIWindow.h"

namespace platform {

// Without a window of its own the driver asks for the key window at each call, so it follows a
// change of key window between two acts. The result may be null, which the callers that use its
// views check for.
std::shared_ptr<UIWindow> UIDriver::window() const { return window_ ? window_ : UIWindow::keyWindow(); }

// Built anew at each call. Pointers and indexes into one description say nothing about the next,
// so an act must look up and activate within the same one.
ScreenDescription UIDriver::describe() const { return ScreenDescriber::describeWindow(window()); }

// Answers false so that an act can record its reason and end in one statement. Functions that
// answer a pointer call it first and then return nullptr.
bool UIDriver::fail(const std::string& message) {
    error_ = message;
    return false;
}

// The element's own action comes first, and when it declines, no touch is tried in its place. The
// view is held weakly: one that has gone since the description was made counts as not tappable.
bool UIDriver::activate(const ScreenElement& element) {
    error_.clear();
    if (element.activate) {
        if (element.activate()) return true;
        return fail("\"" + ScreenElement::shownText(element.text) + "\" did not respond");
    }
    if (auto view = element.view.lock()) return tapView(view);
    return fail("\"" + ScreenElement::shownText(element.text) + "\" cannot be tapped");
}

namespace {
// A finger reaches what lies outside the shown part of a scroll view (below
// the keyboard, say) by scrolling it into sight first, nearest scroll view
// first.
void scrollIntoSight(UIView& view) {
    // The walk starts at the parent, so a scroll view that is itself the target is not scrolled
    // within itself. The area is converted anew for each ancestor and so takes in the scrolling
    // already done further in.
    for (UIView* v = view.superviewPointer(); v; v = v->superviewPointer()) {
        auto* scroll = dynamic_cast<UIScrollView*>(v);
        if (!scroll || !scroll->isScrollEnabled()) continue;
        Rect area = view.convertRectToView(view.bounds(), scroll);
        // An empty area has nothing to show, and one that is wholly visible must not move the
        // content. A partly visible one is still scrolled.
        if (area.isEmpty() || scroll->bounds().containsRect(area)) continue;
        scroll->scrollRectToVisible(area, false);
    }
}
}  // namespace

bool UIDriver::tapView(const std::shared_ptr<UIView>& view) {
    error_.clear();
    if (!view) return fail("no view to tap");
    std::shared_ptr<UIView> target = view;
    // Where the finger lands, in the window: the view's centre.
    Point location{};
    if (UIWindow* win = view->windowPointer()) {
        scrollIntoSight(*view);
        // Scrolling may leave layout pending, and the rectangle measured next has to be the final
        // one, or the finger would land beside the view.
        win->layoutIfNeeded();
        Rect area = view->convertRectToView(view->bounds(), nullptr);
        location = Point{area.midX(), area.midY()};
        if (!area.isEmpty()) {
            // Whatever lies on top at that point gets the touch, as with a real finger, even when
            // it is not the view asked for. If the hit test finds nothing, or the view has no
            // area, the touch goes to the view itself.
            if (auto hit = win->hitTest(location)) target = hit;
        }
    } else if (UIView* root = view->superviewPointer()) {
        // Outside the window (a bar button's own view): the finger lands
        // where the view lies in its own tree.
        while (root->superviewPointer()) root = root->superviewPointer();
        // With no window above the view, converting to nullptr gives coordinates in the topmost
        // ancestor, the same space the hit test on root uses below.
        Rect area = view->convertRectToView(view->bounds(), nullptr);
        location = Point{area.midX(), area.midY()};
        if (!area.isEmpty()) {
            if (auto hit = root->hitTest(location)) target = hit;
        }
    }
    return touchChain(target, location);
}

// Offers the touch to the target and then to its ancestors until one takes it. At each view a
// control is asked first, then the gesture recognizers, then a table cell. A tap on a label inside
// a cell thus climbs to the cell and selects its row, unless a control or recognizer on the way
// takes it.
bool UIDriver::touchChain(const std::shared_ptr<UIView>& target, Point location) {
    for (auto v = target; v; v = v->superview()) {
        if (auto control = std::dynamic_pointer_cast<UIControl>(v)) {
            // A control ends the walk either way: a disabled button inside a row must not let the
            // tap through to the row.
            if (control->tap()) return true;
            return fail("the control there is disabled");
        }
        // A copy of the list, so that the loop stays valid if handling the touch adds or removes
        // recognizers on the view.
        auto recognizers = v->gestureRecognizers();
        for (auto& g : recognizers) {
            // Set before recognition, because the action may run inside the next call and ask
            // where the finger was.
            g->setLocationInWindow(location);
            // The recognizer is told the view that was hit, not the ancestor it is attached to.
            if (g->recognizeTouchOn(*target)) return true;
        }
        if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(v)) {
            auto table = cell->tableView();
            // A cell may have no table, or its table may no longer show it. Both leave the index
            // path empty and end in the refusal below.
            auto ip = table ? table->indexPathForCell(*cell) : std::nullopt;
            if (ip && table->tapRowAtIndexPath(*ip)) return true;
            return fail("the row there does not take taps");
        }
    }
    return fail("nothing there reacts to a tap");
}

// The point is in the view's own coordinates. Unlike tapView, this neither scrolls the view into
// sight nor falls back to it: inside a window, a point where the hit test finds nothing is
// refused.
bool UIDriver::tapAt(const std::shared_ptr<UIView>& view, Point point, int64_t taps, int64_t fingers) {
    error_.clear();
    if (!view) return fail("no view to tap");
    if (taps < 1 || fingers < 1) return fail("a tap needs at least one finger and one tap");
    const Point inWindow = view->convertPointToView(point, nullptr);
    std::shared_ptr<UIView> target = view;
    if (UIWindow* win = view->windowPointer()) {
        win->layoutIfNeeded();
        target = win->hitTest(inWindow);
        if (!target) return fail("nothing there takes a touch");
    }
    // Only a single tap with one finger reaches controls and table rows. Other counts go to tap
    // recognizers alone.
    if (taps == 1 && fingers == 1) return touchChain(target, inWindow);
    // Both counts must match exactly: a recognizer for two taps does not take three, and one for
    // two fingers does not take one.
    auto takes = [taps, fingers](const std::shared_ptr<UIGestureRecognizer>& g) {
        auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(g);
        return tap && tap->isEnabled() && tap->numberOfTapsRequired() == taps &&
               tap->numberOfTouchesRequired() == fingers;
    };
    for (auto v = target; v; v = v->superview()) {
        auto recognizers = v->gestureRecognizers();
        for (auto& g : recognizers) {
            if (!takes(g)) continue;
            // A recognizer that waits for another to fail gives way when that other would take the
            // same tap. If the other wants 3 taps and 2 are given, it cannot succeed, so this one
            // goes ahead.
            if (auto other = g->requiredToFail(); other && takes(other)) continue;
            g->setLocationInWindow(inWindow);
            // The cast needs no check, since takes() has already found the recognizer to be a tap
            // recognizer.
            if (std::static_pointer_cast<UITapGestureRecognizer>(g)->recognizeTapsOn(*target, taps, fingers)) {
                return true;
            }
        }
    }
    return fail("nothing there takes " + std::to_string(taps) + " taps of " + std::to_string(fingers) +
                (fingers == 1 ? " finger" : " fingers"));
}

bool UIDriver::touch(std::optional<Point> point, int64_t taps) {
    error_.clear();
    auto win = window();
    if (!win) return fail("no screen to touch");
    // Asked before the hit test, so that a touch anywhere on the screen is refused while an alert
    // is up, whatever lies at the point.
    if (describe().hasModal()) return fail("an alert is open: answer it first");
    win->layoutIfNeeded();
    const Rect area = win->bounds();
    // Without a point the finger lands in the middle: in a window of 320 by 480 at the origin,
    // that is (160, 240).
    const Point at = point.value_or(Point{area.midX(), area.midY()});
    if (!area.containsPoint(at)) return fail("that point lies outside the screen");
    // A presented sheet takes every touch in the area it covers.
    if (const ScreenCover cover(*win); !cover.empty()) {
        // The ancestors are checked too, because the view that was hit may be a small part of the
        // covered one.
        for (auto v = win->hitTest(at); v; v = v->superview()) {
            if (cover.covers(*v)) return fail("that point lies under an open sheet: close it first");
        }
    }
    return tapAt(win, at, taps, 1);
}

namespace {
// The last visible view in drawing order that is wanted and that no
// presented screen covers: the one in front.
void findFront(const std::shared_ptr<UIView>& view, const ScreenCover& cover,
               const std::function<bool(UIView&)>& wanted, std::shared_ptr<UIView>& found) {
    // Leaving here drops the whole subtree: what sits inside a hidden, nearly transparent or
    // covered view cannot be seen either.
    if (view->isHidden() || view->alpha() < 0.01 || cover.covers(*view)) return;
    // A later match replaces an earlier one, so a nested view wins over its parent and a later
    // sibling over an earlier one.
    if (wanted(*view)) found = view;
    for (const auto& sub : view->subviews()) findFront(sub, cover, wanted, found);
}
}  // namespace

// A null answer has two meanings. With an alert open or no window, the reason is in error_; when
// no view matched, error_ is left as it was. Callers therefore clear error_ beforehand and add
// their own reason only if it is still empty.
std::shared_ptr<UIView> UIDriver::frontView(const std::function<bool(UIView&)>& wanted) {
    if (describe().hasModal()) {
        fail("an alert is open: answer it first");
        return nullptr;
    }
    auto win = window();
    if (!win) {
        fail("there is no window");
        return nullptr;
    }
    win->layoutIfNeeded();
    std::shared_ptr<UIView> found;
    findFront(win, ScreenCover(*win), wanted, found);
    return found;
}

bool UIDriver::page(const std::string& direction, bool decelerate) {
    const bool forward = direction == "next" || direction == "right";
    // Left and right fix the horizontal axis, while next and previous leave the axis to the
    // content's shape.
    const bool across = direction == "left" || direction == "right";
    if (!forward && direction != "previous" && !across) return fail("page goes next, previous, left or right");
    error_.clear();
    // The cast is sound because the predicate accepts nothing but scroll views, and a null result
    // passes through it unchanged.
    auto scroll = std::static_pointer_cast<UIScrollView>(frontView([](UIView& view) {
        auto* pager = dynamic_cast<UIScrollView*>(&view);
        return pager && pager->isPagingEnabled() && pager->isScrollEnabled() && pager->isUserInteractionEnabled();
    }));
    if (!scroll) return error_.empty() ? fail("nothing on screen turns pages") : false;
    const Size area = scroll->bounds().size;
    const Size content = scroll->contentSize();
    // The axis along which the content overflows more is the one that pages, and a tie goes to
    // vertical. An area of 320 by 480 with content of 960 by 480 overflows by 640 across and 0
    // down, so it turns sideways.
    const bool vertical = !across && content.height - area.height >= content.width - area.width;
    Point offset = scroll->contentOffset();
    const Point min = scroll->minimumContentOffset(), max = scroll->maximumContentOffset();
    const double step = (vertical ? area.height : area.width) * (forward ? 1 : -1);
    if (vertical) {
        offset.y = std::clamp(offset.y + step, min.y, max.y);
    } else {
        offset.x = std::clamp(offset.x + step, min.x, max.x);
    }
    // The clamped target equals the present offset only at the edge. With width 320 and a maximum
    // x of 640, next from 640 aims at 960, is cut back to 640 and is refused.
    if (offset == scroll->contentOffset()) return fail(forward ? "there is no next page" : "there is no previous page");
    fling(scroll, offset, decelerate);
    return true;
}

// Moves the content in one jump but tells the delegate the story of a finger's drag, in the order
// begin, move, end. Code that loads pages or rows from those calls then runs as it would for a
// real gesture.
void UIDriver::fling(const std::shared_ptr<UIScrollView>& scroll, Point offset, bool decelerate) {
    error_.clear();
    // The parameter is only a reference to the caller's pointer. This second owner keeps the
    // scroll view alive if a delegate call takes it off the screen.
    auto keep = scroll;
    auto delegate = scroll->scrollDelegate();
    scroll->setDragging(true);
    if (delegate) delegate->scrollViewWillBeginDragging(*scroll);
    // The offset changes while the dragging flag is set, so code that reacts to the move can tell
    // it from one made by the program.
    scroll->setContentOffset(offset);
    scroll->setDragging(false);
    // A drag that stops dead ends with this call, and no end of deceleration is reported.
    if (!decelerate) {
        if (delegate) delegate->scrollViewDidEndDraggingWillDecelerate(*scroll, false);
        return;
    }
    // The flag is already set when the delegate hears that the content will coast, and cleared
    // before it hears that it stopped, so the state it reads agrees with each call. The content is
    // at its final offset throughout.
    scroll->setDecelerating(true);
    if (delegate) delegate->scrollViewDidEndDraggingWillDecelerate(*scroll, true);
    scroll->setDecelerating(false);
    if (delegate) delegate->scrollViewDidEndDecelerating(*scroll);
}

bool UIDriver::scroll(const std::string& direction) {
    const bool down = direction == "down";
    if (!down && direction != "up") return fail("scroll goes down or up");
    error_.clear();
    // The list in front whose rows reach beyond it.
    auto table = std::static_pointer_cast<UITableView>(frontView([](UIView& view) {
        auto* list = dynamic_cast<UITableView*>(&view);
        return list && list->isScrollEnabled() && list->isUserInteractionEnabled() &&
               list->maximumContentOffset().y > list->minimumContentOffset().y;
    }));
    if (!table) return error_.empty() ? fail("no list on screen is longer than the screen") : false;
    // A page of rows: the row cut by the edge stays in sight.
    const double page = std::max(table->rowHeight(), table->bounds().height() - table->rowHeight());
    Point offset = table->contentOffset();
    offset.y = std::clamp(offset.y + (down ? page : -page), table->minimumContentOffset().y,
                          table->maximumContentOffset().y);
    if (offset == table->contentOffset()) return fail(down ? "the list is at its end" : "the list is at its top");
    fling(table, offset, true);
    return true;
}

bool UIDriver::memoryWarning() {
    error_.clear();
    NotificationCenter::defaultCenter().postNotificationName(UIApplication::kDidReceiveMemoryWarningNotification);
    return true;
}

bool UIDriver::drag(const std::shared_ptr<UIView>& view, const std::vector<DragStep>& steps) {
    error_.clear();
    if (!view) return fail("no view to drag on");
    if (steps.empty()) return fail("a drag needs at least one step");
    std::shared_ptr<UIPanGestureRecognizer> pan;
    // The nearest enabled pan recognizer wins, searching from the view upwards. There is no hit
    // test, so a view lying on top does not take the drag.
    for (auto v = view; v && !pan; v = v->superview()) {
        for (auto& g : v->gestureRecognizers()) {
            pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(g);
            // The break leaves only the inner loop; the outer one stops because pan is set. A
            // disabled recognizer is dropped again so that the search goes on.
            if (pan && pan->isEnabled()) break;
            pan.reset();
        }
    }
    if (!pan) return fail("nothing there takes a drag");
    // Converted when each step is sent, not beforehand. If the drag moves the view, later points
    // are taken relative to its new place.
    auto inWindow = [&view](Point p) { return view->convertPointToView(p, nullptr); };
    // The recognizer may decline the beginning, and then no further state is sent. The answers to
    // later steps are not looked at.
    if (!pan->step(UIGestureRecognizerState::Began, inWindow(steps.front().location),
                   steps.front().velocity)) {
        return fail("the drag was refused");
    }
    for (size_t i = 1; i < steps.size(); ++i) {
        pan->step(UIGestureRecognizerState::Changed, inWindow(steps[i].location), steps[i].velocity);
    }
    // The end repeats the last step's place and speed. Steps A, B, C arrive as Began A, Changed B,
    // Changed C, Ended C, and a single step as Began and Ended at the same point.
    pan->step(UIGestureRecognizerState::Ended, inWindow(steps.back().location), steps.back().velocity);
    return true;
}

namespace {
// The element's line as the screen shows it, without its states: "field:
// Password", "segment: Password", "row 3: Files".
std::string lineWithoutStates(const ScreenElement& e) {
    // A fresh element carries just the four fields the name is made of, so line() finds no state
    // to append.
    ScreenElement bare;
    bare.kind = e.kind;
    bare.text = e.text;
    bare.number = e.number;
    bare.row = e.row;
    return bare.line();
}
}  // namespace

bool UIDriver::tap(const std::string& title) {
    auto d = describe();
    const auto& all = d.elements();
    using K = ScreenElementKind;
    // A field comes before a segment of the same text: a person who names a
    // field's placeholder means the field (the SFTP form's "Password" field
    // below its "Password" log-in segment), and text typed next must not land
    // in another field. The whole line picks one of them exactly.
    // Each element is looked for by its own text, then by its text as the
    // screen printed it (escaped: caf\xE9.txt for a name in Latin-1).
    bool printed = false;
    std::string shown;
    // Answers a reference, in the second pass to the shared string above, which the next call
    // overwrites. A result must be used before another element's text is asked for.
    auto textOf = [&](const ScreenElement& e) -> const std::string& {
        if (!printed) return e.text;
        shown = ScreenElement::shownText(e.text);
        return shown;
    };
    std::vector<std::function<bool(const ScreenElement&)>> preferences = {
        [&](const ScreenElement& e) { return e.kind == K::AlertButton && textOf(e) == title; },
        [&](const ScreenElement& e) { return (e.kind == K::BarButton || e.kind == K::Back) && textOf(e) == title; },
        [&](const ScreenElement& e) { return e.kind == K::Button && textOf(e) == title; },
        [&](const ScreenElement& e) {
            // Names a button by the row it sits in when several rows have one alike: "row 3
            // Delete" is the Delete button of row 3.
            return e.kind == K::Button && e.row >= 0 && "row " + std::to_string(e.row) + " " + textOf(e) == title;
        },
        [&](const ScreenElement& e) {
            if (e.kind != K::Field) return false;
            auto field = std::dynamic_pointer_cast<UITextField>(e.view.lock());
            // A field also answers to its placeholder and to the text now in it, read from the
            // live view. If that view has gone, only the described text counts.
            return textOf(e) == title || (field && (field->placeholder() == title || field->text() == title));
        },
        [&](const ScreenElement& e) { return e.kind == K::Segment && textOf(e) == title; },
        [&](const ScreenElement& e) { return e.kind == K::Label && textOf(e) == title; },
        [&](const ScreenElement& e) { return e.kind == K::Row && textOf(e) == title; },
        // A tile by its number or its name (the text before its duration).
        [&](const ScreenElement& e) {
            // A tile shown as "Beach | 0:12" matches in full or as "Beach", and as "tile 4" if
            // that is its number. Without the separator, find gives npos and the whole text is
            // compared.
            return e.kind == K::Tile &&
                   (textOf(e) == title || textOf(e).substr(0, textOf(e).find(" | ")) == title ||
                    "tile " + std::to_string(e.number) == title);
        },
        [&](const ScreenElement& e) { return e.kind != K::Title && lineWithoutStates(e) == title; },
    };
    for (printed = false;; printed = true) {
        // The order of the table decides before the order on the screen: a button further down is
        // preferred to a label of the same text above it.
        for (auto& matches : preferences) {
            for (size_t i = d.interactiveFrom(); i < all.size(); ++i) {
                if (matches(all[i])) return activate(all[i]);
            }
        }
        // Reached only when nothing tappable matched in this pass. The same search among the
        // elements behind the alert tells a blocked title from one that is absent.
        for (size_t i = 0; i < d.interactiveFrom(); ++i) {
            for (auto& matches : preferences) {
                if (matches(all[i])) return fail("an alert is open: answer it first");
            }
        }
        if (printed) break;
    }
    return fail("nothing titled \"" + title + "\" on screen");
}

namespace {
// The pointer answered leads into the description passed in, which must outlive it and stay
// unchanged. Null with blocked set means the element exists but lies behind an alert.
const ScreenElement* numbered(const ScreenDescription& d, ScreenElementKind kind, int64_t number, bool& blocked) {
    blocked = false;
    const auto& all = d.elements();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind == kind && all[i].number == number) {
            if (i < d.interactiveFrom()) {
                blocked = true;
                return nullptr;
            }
            return &all[i];
        }
    }
    return nullptr;
}
}  // namespace

// The caller owns the description and gets it refilled here, because the element answered points
// into it.
const ScreenElement* UIDriver::rowInView(ScreenDescription& d, int64_t number) {
    d = describe();
    bool blocked = false;
    const ScreenElement* e = numbered(d, ScreenElementKind::Row, number, blocked);
    if (blocked) {
        fail("an alert is open: answer it first");
        return nullptr;
    }
    if (e) return e;
    // A row scrolled away: the finger scrolls its table first.
    for (const auto& range : d.rowRanges()) {
        // A range covers first up to, but not including, first + count: one starting at 5 with 20
        // rows holds 5 to 24.
        if (number < range.first || number >= range.first + range.count) continue;
        if (range.elementIndex < d.interactiveFrom()) {
            fail("an alert is open: answer it first");
            return nullptr;
        }
        // Copied out because the range belongs to d, which is replaced below. After that
        // replacement the range must not be touched, which is why the loop ends there on both
        // paths.
        auto reveal = range.reveal;
        // The table counts from zero within its range, so row 12 of a range starting at 5 is asked
        // for as 7.
        if (!reveal || !reveal(number - range.first)) break;
        d = describe();
        // The scrolled table has new elements, so the row is looked up again by the same number.
        if ((e = numbered(d, ScreenElementKind::Row, number, blocked)) && !blocked) return e;
        break;
    }
    fail("no row " + std::to_string(number) + " on screen");
    return nullptr;
}

bool UIDriver::tapRow(int64_t number) {
    ScreenDescription d;
    const ScreenElement* e = rowInView(d, number);
    if (!e) return false;
    return activate(*e);
}

bool UIDriver::tapTile(int64_t number) {
    auto d = describe();
    bool blocked = false;
    const ScreenElement* e = numbered(d, ScreenElementKind::Tile, number, blocked);
    if (blocked) return fail("an alert is open: answer it first");
    // Tiles are not scrolled into reach as rows are: one missing from the description is refused.
    if (!e) return fail("no tile " + std::to_string(number) + " on screen");
    return activate(*e);
}

bool UIDriver::swipeRow(int64_t number) {
    ScreenDescription d;
    const ScreenElement* e = rowInView(d, number);
    if (!e) return false;
    // Finding the row does not clear a reason left by an earlier act, so it is cleared before the
    // swipe.
    error_.clear();
    if (e->swipe && e->swipe()) return true;
    return fail("row " + std::to_string(number) + " cannot be swiped");
}

bool UIDriver::markRow(int64_t number) {
    ScreenDescription d;
    const ScreenElement* e = rowInView(d, number);
    if (!e) return false;
    // A row without a mark action can never be selected this way, while one whose action declines
    // below is merely not in a selecting state.
    if (!e->mark) return fail("row " + std::to_string(number) + " has no select button");
    error_.clear();
    if (e->mark()) return true;
    return fail("the select button of row " + std::to_string(number) + " is not shown (tap (edit) or Select first)");
}

bool UIDriver::toggleSwitch(int64_t number) {
    auto d = describe();
    bool blocked = false;
    const ScreenElement* e = numbered(d, ScreenElementKind::Switch, number, blocked);
    if (blocked) return fail("an alert is open: answer it first");
    if (!e) return fail("no switch " + std::to_string(number) + " on screen");
    return activate(*e);
}

bool UIDriver::slide(double value) {
    auto d = describe();
    const auto& all = d.elements();
    // Counts down so that the last slider described is the one moved. Elements behind an alert
    // come first in the list, so if the last slider is blocked, all are. The test before the
    // decrement ends the unsigned count at zero.
    for (size_t i = all.size(); i-- > 0;) {
        if (all[i].kind != ScreenElementKind::Slider) continue;
        if (i < d.interactiveFrom()) return fail("an alert is open: answer it first");
        auto slider = std::dynamic_pointer_cast<UISlider>(all[i].view.lock());
        if (!slider) break;
        error_.clear();
        if (slider->slideTo(static_cast<float>(value))) return true;
        return fail("the slider is disabled");
    }
    return fail("no slider on screen");
}

std::shared_ptr<UITextField> UIDriver::focusedField() {
    auto field = std::dynamic_pointer_cast<UITextField>(UIView::currentFirstResponder());
    if (!field) {
        fail("no field has focus");
        return nullptr;
    }
    // The keyboard types only into a field a finger could have tapped: not
    // one behind an open alert or a presented sheet.
    const auto d = describe();
    const auto& all = d.elements();
    for (size_t i = 0; i < all.size(); ++i) {
        // Compared by identity, not by text, since two fields may read the same.
        if (all[i].kind != ScreenElementKind::Field || all[i].view.lock() != field) continue;
        if (i < d.interactiveFrom()) break;
        return field;
    }
    if (d.hasModal()) {
        fail("an alert is open: answer it first");
        return nullptr;
    }
    if (UIWindow* win = field->windowPointer(); win && ScreenCover(*win).covers(*field)) {
        fail("the field with focus lies under an open sheet: close it first");
        return nullptr;
    }
    // A field the description does not list is still typed into when neither an alert nor a sheet
    // stands in the way.
    return field;
}

bool UIDriver::type(const std::string& text) {
    auto field = focusedField();
    if (!field) return false;
    error_.clear();
    if (field->insertText(text)) return true;
    return fail("the field refused the text");
}

bool UIDriver::pressReturn() {
    auto field = focusedField();
    if (!field) return false;
    error_.clear();
    if (field->pressReturn()) return true;
    // The keyboard's return key is off while the field is empty, when the
    // field asks for that.
    if (field->isEditing() && field->enablesReturnKeyAutomatically() && field->text().empty()) {
        return fail("the return key is off while the field is empty: type something, or tap another field or button");
    }
    return fail("the field is not editing");
}

bool UIDriver::clear() {
    auto field = focusedField();
    if (!field) return false;
    error_.clear();
    // An empty field already is what was asked for, so this succeeds without troubling the field.
    if (field->text().empty()) return true;
    return field->clear() || fail("the field refused to be cleared");
}

bool UIDriver::pull() {
    error_.clear();
    // The scroll view in front that has a refresh control.
    auto scroll = std::static_pointer_cast<UIScrollView>(frontView([](UIView& view) {
        auto* pullable = dynamic_cast<UIScrollView*>(&view);
        // Merely having a refresh control is enough here. Whether it can be pulled now is left to
        // pullToRefresh, which lets the refusal be more exact.
        return pullable && pullable->refreshControl();
    }));
    if (!scroll) return error_.empty() ? fail("nothing on screen can be pulled to refresh") : false;
    error_.clear();
    if (scroll->pullToRefresh()) return true;
    return fail(scroll->refreshControl()->isRefreshing() ? "it is refreshing already" : "it does not take the pull");
}

bool UIDriver::pressAlertButton(const std::string& title) {
    auto d = describe();
    if (!d.hasModal()) return fail("no alert is open");
    const auto& all = d.elements();
    // Starting at the first reachable element leaves out a button of the same title behind the
    // alert. The plain and the printed text are compared together, so the first button matching
    // either is pressed.
    for (size_t i = d.interactiveFrom(); i < all.size(); ++i) {
        if (all[i].kind == ScreenElementKind::AlertButton &&
            (all[i].text == title || ScreenElement::shownText(all[i].text) == title))
            return activate(all[i]);
    }
    return fail("the alert has no button \"" + title + "\"");
}

bool UIDriver::back() {
    auto d = describe();
    const auto& all = d.elements();
    // The bar's own back button is looked for over the whole description before the text search
    // below. One behind an alert ends the act, so the second search is never used to get round it.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind != ScreenElementKind::Back) continue;
        if (i < d.interactiveFrom()) return fail("an alert is open: answer it first");
        return activate(all[i]);
    }
    // A screen may draw a back button of its own in place of the bar's (an
    // arrow and the word Back): the thing on screen that reads Back is what
    // a finger looking for the way back takes.
    for (size_t i = 0; i < all.size(); ++i) {
        const auto kind = all[i].kind;
        if (kind != ScreenElementKind::Button && kind != ScreenElementKind::BarButton &&
            kind != ScreenElementKind::Label)
            continue;
        // The match is exact, including case: "back" or "Go Back" is not taken for the way back.
        if (all[i].text != "Back") continue;
        if (i < d.interactiveFrom()) return fail("an alert is open: answer it first");
        return activate(all[i]);
    }
    return fail("there is no back button on screen");
}

namespace {
// The front-most visible picker (of pictures or of documents) under the
// view that no presented screen covers.
std::shared_ptr<UIViewController> findPicker(const std::shared_ptr<UIView>& view, const ScreenCover& cover) {
    if (view->isHidden() || view->alpha() < 0.01 || cover.covers(*view)) return nullptr;
    const auto& subviews = view->subviews();
    // Goes from the last drawn subview to the first and looks inside the children before the view
    // itself, so the picker in front is found first, and a nested one before the one around it.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto found = findPicker(*it, cover)) return found;
    }
    UIViewController* owner = view->viewControllerPointer();
    // A view without a controller gives a null owner, and both casts then answer null.
    if (dynamic_cast<UIImagePickerController*>(owner) || dynamic_cast<UIDocumentPickerViewController*>(owner)) {
        return owner->shared_from_this();
    }
    return nullptr;
}
}  // namespace

bool UIDriver::pick(const std::string& path) {
    if (describe().hasModal()) return fail("an alert is open: answer it first");
    auto win = window();
    auto picker = win ? findPicker(win, ScreenCover(*win)) : nullptr;
    if (!picker) return fail("no picker is open");
    error_.clear();
    if (auto images = std::dynamic_pointer_cast<UIImagePickerController>(picker)) {
        std::string why;
        // The image picker supplies its own reason for a refusal, unlike the document picker
        // below.
        if (!images->pickImageAtPath(path, &why)) return fail(why);
    } else if (auto documents = std::dynamic_pointer_cast<UIDocumentPickerViewController>(picker)) {
        if (!documents->pickDocumentAtPath(path)) return fail("no readable file at " + path);
    }
    std::weak_ptr<UIViewController> weak = picker;
    // The wait must not keep the picker alive, since its destruction is one of the signs that it
    // closed. From here on only the weak reference is used.
    picker.reset();
    auto closed = [weak] {
        auto p = weak.lock();
        // Closed means destroyed, without a loaded view, or with a view no longer in a window. The
        // last covers a picker that something else still holds.
        return !p || !p->viewIfLoaded() || !p->viewIfLoaded()->windowPointer();
    };
    auto& loop = RunLoop::main();
    // The limit is 30 seconds of real time, checked between turns of the loop of at most 0.1 on
    // the loop's own time. A picker still open after that does not make the act fail, because the
    // file has been accepted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!closed() && std::chrono::steady_clock::now() < deadline) loop.runUntil(closed, 0.1);
    return true;
}

void UIDriver::wait(double seconds) {
    // Zero or a negative time moves nothing forward, and only the work already waiting is run.
    if (seconds > 0.0) RunLoop::main().advanceBy(seconds);
    RunLoop::main().runUntilIdle();
}

bool UIDriver::settle(double timeoutSeconds) {
    auto& loop = RunLoop::main();
    // Work already waiting may start animations. Counting them before it has run could find none
    // and end the wait too early.
    loop.runUntilIdle();
    bool done = loop.runUntil([] { return UIViewAnimation::inFlight() == 0; }, timeoutSeconds);
    // The end of an animation can leave more work behind, which is run before the answer so that
    // the screen shows its effect. The answer still tells whether the animations ended in time.
    loop.runUntilIdle();
    return done;
}

}  // namespace platform
