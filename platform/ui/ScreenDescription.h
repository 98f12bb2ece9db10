#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class UIView;

enum class ScreenElementKind {
    Title,        // navigation bar title
    Back,         // navigation bar back button
    BarButton,    // bar button item (navigation bar or toolbar)
    Label,
    Button,
    Field,        // text field
    Switch,
    Segment,      // one segment of a segmented control
    Progress,
    Slider,       // a slider, with its value
    Activity,     // a running activity indicator
    Section,      // table section header
    Row,          // table row
    RowRange,     // which of a table's rows are on screen, when not all are
    Tile,         // a tile of a grid, numbered by its place
    Alert,        // alert or action sheet title
    Message,      // alert message
    AlertButton,  // alert or action sheet button
};

// One thing a screen shows, with what a finger can do to it.
struct ScreenElement {
    ScreenElementKind kind = ScreenElementKind::Label;
    std::string text;
    std::vector<std::string> states;  // "selected", "disabled", "focused", "checked", ...
    std::weak_ptr<UIView> view;       // the view that shows it, when it is one
    std::function<bool()> activate;   // a tap; empty: a finger tap on `view`
    std::function<bool()> swipe;      // rows: swipe to delete
    std::function<bool()> mark;       // rows: a tap on their select button, when they have one
    int64_t number = -1;              // rows and switches: their number on the screen; tiles: their place
    int64_t row = -1;                 // a button inside a row: that row's number (its line names the row)

    std::string line() const;
    // A text as a line shows it: escaped by the one rule of every printed
    // text (TextUtils::shownText), so that it stays one line of plain text
    // (a taken name can be named by what was printed).
    static std::string shownText(const std::string& text);
};

// The text form of a screen: its elements in screen order. Elements added
// after beginModal() belong to a modal layer (an alert): while one is shown,
// only they can be reached by a finger.
class ScreenDescription {
public:
    void add(ScreenElement element);
    void beginModal();
    // Buttons added until it is set back to -1 lie inside that row: each
    // is named by it ("row 3 button: (search)"), since every row shows the
    // same buttons.
    void setEnclosingRow(int64_t row) { enclosingRow_ = row; }
    int64_t enclosingRow() const { return enclosingRow_; }
    bool hasModal() const { return modalStart_ >= 0; }
    // Index of the first element a finger can reach.
    size_t interactiveFrom() const { return modalStart_ < 0 ? 0 : static_cast<size_t>(modalStart_); }
    const std::vector<ScreenElement>& elements() const& { return elements_; }
    // From a temporary description the elements are moved out, so that a loop
    // over describe().elements() does not read a destroyed description.
    std::vector<ScreenElement> elements() && { return std::move(elements_); }
    // One line per element.
    std::string text() const;

    // A table's rows, on screen or scrolled away, numbered together: the
    // range's first number. `reveal` scrolls the row of that index (0 for the
    // range's first) into view.
    struct RowRange {
        int64_t first = 0;
        int64_t count = 0;
        size_t elementIndex = 0;  // where the table's elements begin
        std::function<bool(int64_t index)> reveal;
    };
    int64_t reserveRowNumbers(int64_t count, std::function<bool(int64_t index)> reveal);
    const std::vector<RowRange>& rowRanges() const { return rowRanges_; }

private:
    std::vector<ScreenElement> elements_;
    std::vector<RowRange> rowRanges_;
    int64_t modalStart_ = -1;
    int64_t enclosingRow_ = -1;
    int64_t rows_ = 0;
    int64_t switches_ = 0;
};

}  // namespace platform
