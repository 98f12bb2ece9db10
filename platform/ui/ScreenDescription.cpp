#include "platform/ui/ScreenDescription.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/services/TextUtils.h"

namespace platform {

namespace {

// Characters that are valid UTF-8 but would act on the terminal or on a
// reader of the output rather than show: the C1 controls, the direction
// marks, embeddings, overrides and isolates (a name "bidi-\u202Egnp.exe"
// would read "...exe.png"), and the line and paragraph separators, which
// many readers take for the end of a line (a name could forge a row).
bool actsOnTerminal(uint32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x061C || codePoint == 0x200E ||
           codePoint == 0x200F || (codePoint >= 0x2028 && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

uint32_t codePointOf(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    uint32_t value = sequence.size() == 2 ? lead & 0x1F : sequence.size() == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t i = 1; i < sequence.size(); ++i) value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return value;
}

}  // namespace

// A text as one line of UTF-8: control characters (a name from a server may
// hold CR, LF or NUL, C1 controls, direction marks or overrides, line
// separators) and bytes that are no UTF-8 (a file name in Latin-1) are shown
// escaped, so no text can end its line, forge another or reorder what the
// terminal shows, and the terminal gets valid text. A backslash itself shows
// doubled, so every escape reads one way only.
std::string ScreenElement::shownText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
            const std::string_view sequence = std::string_view(text).substr(i, length);
            if (length > 0 && TextUtils::isValidUTF8(sequence)) {
                const uint32_t codePoint = codePointOf(sequence);
                if (actsOnTerminal(codePoint)) {
                    out += "\\u";
                    TextUtils::appendHexByte(out, static_cast<unsigned char>(codePoint >> 8));
                    TextUtils::appendHexByte(out, static_cast<unsigned char>(codePoint & 0xFF));
                } else {
                    out.append(sequence);
                }
                i += length;
            } else {
                out += "\\x";
                TextUtils::appendHexByte(out, c);
                ++i;
            }
            continue;
        }
        ++i;
        if (c == '\\') {
            out += "\\\\";
            continue;
        }
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\x";
                TextUtils::appendHexByte(out, c);
        }
    }
    return out;
}

namespace {

// An alert's message of several lines: each line escaped, and printed as a
// message line of its own.
std::string escapedMessage(const std::string& text) {
    std::string out;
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
    if (element.kind == ScreenElementKind::Row && element.number < 0) element.number = rows_++;
    if (element.kind == ScreenElementKind::Switch) element.number = switches_++;
    if (element.kind == ScreenElementKind::Button && element.row < 0) element.row = enclosingRow_;
    elements_.push_back(std::move(element));
}

int64_t ScreenDescription::reserveRowNumbers(int64_t count, std::function<bool(int64_t index)> reveal) {
    const int64_t first = rows_;
    rows_ += std::max<int64_t>(0, count);
    rowRanges_.push_back({first, std::max<int64_t>(0, count), elements_.size(), std::move(reveal)});
    return first;
}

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
