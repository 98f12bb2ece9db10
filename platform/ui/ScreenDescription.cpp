/*
 * Collects a screen's elements in the order they are added and prints them as text. Numbers are
 * given out as calls come in, so call order decides them: rows added singly and ranges reserved
 * for a table draw on one counter, switches on another. text() joins what line() returns for each
 * element, and line() escapes the element's text before putting the kind's prefix in front.
 */
#include "platform/ui/ScreenDescription.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/services/TextUtils.h"

namespace platform {

std::string ScreenElement::shownText(const std::string& text) { return TextUtils::shownText(text); }

namespace {

// An alert's message of several lines: each line escaped, and printed as a
// message line of its own.
std::string escapedMessage(const std::string& text) {
    std::string out;
    // A text that ends in a newline still gives a last, empty message line: start then equals the
    // size, where substr is valid and returns an empty string.
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        out += ScreenElement::shownText(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        out += "\nmessage: ";
        start = end + 1;
    }
}

}  // namespace

std::string ScreenElement::line() const {
    // The member needs this-> here, because the local `text` hides it from its own initializer
    // onwards.
    const std::string text = kind == ScreenElementKind::Message ? escapedMessage(this->text) : shownText(this->text);
    std::string out;
    switch (kind) {
        case ScreenElementKind::Title: out = "title: " + text; break;
        case ScreenElementKind::Back: out = text.empty() ? "back" : "back: " + text; break;
        case ScreenElementKind::BarButton: out = "bar button: " + text; break;
        case ScreenElementKind::Label: out = "label: " + text; break;
        case ScreenElementKind::Button: out = "button: " + text; break;
        case ScreenElementKind::Field: out = "field: " + text; break;
        case ScreenElementKind::Switch: out = "switch " + std::to_string(number) + ": " + text; break;
        case ScreenElementKind::Segment: out = "segment: " + text; break;
        case ScreenElementKind::Progress: out = "progress: " + text; break;
        case ScreenElementKind::Slider: out = "slider: " + text; break;
        case ScreenElementKind::Activity: out = "busy"; break;
        case ScreenElementKind::Section: out = "section: " + text; break;
        case ScreenElementKind::Row: out = "row " + std::to_string(number) + ": " + text; break;
        case ScreenElementKind::RowRange: out = text; break;
        case ScreenElementKind::Tile: out = "tile " + std::to_string(number) + ": " + text; break;
        case ScreenElementKind::Alert: out = "alert: " + text; break;
        case ScreenElementKind::Message: out = "message: " + text; break;
        case ScreenElementKind::AlertButton: out = "alert button: " + text; break;
    }
    // The row goes in front and the states go last: a disabled button "Search" in row 3 prints as
    // "row 3 button: Search (disabled)".
    if (row >= 0) out = "row " + std::to_string(row) + " " + out;
    if (!states.empty()) {
        out += " (";
        for (size_t i = 0; i < states.size(); ++i) {
            if (i) out += ", ";
            out += states[i];
        }
        out += ")";
    }
    return out;
}

void ScreenDescription::add(ScreenElement element) {
    // A row that brings its own number keeps it and leaves the counter alone, while a switch is
    // renumbered whatever it brought.
    if (element.kind == ScreenElementKind::Row && element.number < 0) element.number = rows_++;
    if (element.kind == ScreenElementKind::Switch) element.number = switches_++;
    if (element.kind == ScreenElementKind::Button && element.row < 0) element.row = enclosingRow_;
    elements_.push_back(std::move(element));
}

// Call this before adding the table's elements, since the current element count is stored as the
// place where they begin. With two rows numbered so far, a count of 5 returns 2 and takes 2 to 6,
// so the next unnumbered row gets 7. A negative count takes no numbers but still records an empty
// range.
int64_t ScreenDescription::reserveRowNumbers(int64_t count, std::function<bool(int64_t index)> reveal) {
    const int64_t first = rows_;
    rows_ += std::max<int64_t>(0, count);
    rowRanges_.push_back({first, std::max<int64_t>(0, count), elements_.size(), std::move(reveal)});
    return first;
}

// With four elements added, the modal layer starts at index 4; a second call moves the start to
// the later layer.
void ScreenDescription::beginModal() { modalStart_ = static_cast<int64_t>(elements_.size()); }

std::string ScreenDescription::text() const {
    std::string out;
    for (const auto& e : elements_) {
        out += e.line();
        out += '\n';
    }
    return out;
}

}  // namespace platform
