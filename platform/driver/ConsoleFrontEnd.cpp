#include "platform/driver/ConsoleFrontEnd.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/driver/UIDriver.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDocumentInteractionController.h"
#include "platform/ui/UIViewAnimation.h"

namespace platform {

namespace {
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool parseInteger(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < 0) return false;
    out = v;
    return true;
}

bool parseSeconds(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 86400.0) return false;
    out = v;
    return true;
}

bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The text with every run of digits as one '#': two screens that read the
// same this way differ only in figures (a percentage, a time, a count).
std::string withoutFigures(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (!digit) {
            out += text[i];
        } else if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9') {
            out += '#';
        }
    }
    return out;
}

// The lines that tell which screen this is: its titles and an open alert.
// Two screens that share them are one screen whose content changed (a list
// that moved on, progress).
std::string frameOf(const std::string& text) {
    std::string frame;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("title:", 0) == 0 || line.rfind("alert", 0) == 0 || line.rfind("message:", 0) == 0) {
            frame += line;
            frame += '\n';
        }
    }
    return frame;
}

// The words of `touch`: an optional point X Y, then optionally "twice".
bool parseTouch(const std::string& text, std::optional<Point>& point, int64_t& taps) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    taps = 1;
    if (!words.empty() && words.back() == "twice") {
        taps = 2;
        words.pop_back();
    }
    if (words.empty()) return true;
    double x = 0.0;
    double y = 0.0;
    if (words.size() != 2 || !parseNumber(words[0], x) || !parseNumber(words[1], y)) return false;
    point = Point{x, y};
    return true;
}
}  // namespace

std::string ConsoleFrontEnd::helpText() {
    return "commands:\n"
           "  tap TITLE      tap a button, bar button, field, label or row by what it shows\n"
           "  row N          tap row N (its list scrolls it into view first)\n"
           "  swipe N        swipe row N (shows its delete button or its menu)\n"
           "  mark N         tap the select button of row N, in edit or select mode; a marked row\n"
           "                 reads (marked)\n"
           "  tile N         tap tile N of a grid of pictures (tap NAME takes a tile by its name)\n"
           "  toggle N       tap switch N\n"
           "  slide VALUE    drag the slider on screen to the value\n"
           "  type TEXT      type into the field that has focus\n"
           "  return         press the return key\n"
           "  clear          empty the field that has focus\n"
           "  pull           pull the list down to refresh it\n"
           "  touch [X Y]    put a finger where nothing is named (a picture): the screen's middle,\n"
           "                 or X Y in points from its top left; a last word twice taps twice\n"
           "  scroll WHERE   move the list on screen by a page of rows: down or up\n"
           "  page WHERE     turn the pages on screen as a swipe would: next, previous, left or right\n"
           "  alert TITLE    press a button of the open alert\n"
           "  back           go back\n"
           "  pick PATH      answer the open picker (of pictures or documents) with the file at PATH\n"
           "  wait SECONDS   let the application run\n"
           "  show           print the screen again\n"
           "  quit           leave\n";
}

void ConsoleFrontEnd::printOpenedURLs() {
    // What the application handed to the system browser, as a person would
    // see it open there.
    const auto& opened = UIApplication::sharedApplication().openedURLs();
    if (openedShown_ > opened.size()) openedShown_ = 0;
    for (; openedShown_ < opened.size(); ++openedShown_) out_ << "(browser) " << opened[openedShown_] << "\n";
    // The system's review sheet, which is not one of the application's screens.
    const size_t reviews = UIApplication::sharedApplication().reviewRequestCount();
    if (reviewsShown_ > reviews) reviewsShown_ = 0;
    for (; reviewsShown_ < reviews; ++reviewsShown_) out_ << "(notice) review requested\n";
    // Files handed to another application through the open-in menu.
    const auto handovers = UIDocumentInteractionController::handovers();
    if (handoversShown_ > handovers.size()) handoversShown_ = 0;
    for (; handoversShown_ < handovers.size(); ++handoversShown_) {
        const auto& handover = handovers[handoversShown_];
        out_ << "(open in) " << handover.application << ": " << TextUtils::lastPathComponent(handover.path) << "\n";
    }
}

void ConsoleFrontEnd::printScreen(bool force) { printScreenText(driver_.screenText(), force, false); }

void ConsoleFrontEnd::printScreenText(const std::string& screen, bool force, bool unprompted) {
    printOpenedURLs();
    if (!force && printed_ && screen == lastScreen_) {
        // A notice above may be all there is to see (a tapped link that
        // leaves the page as it was).
        out_.flush();
        return;
    }
    printed_ = true;
    printedUnprompted_ = unprompted;
    printedAt_ = RunLoop::main().now();
    RunLoop::main().cancelPreviousPerformRequests(wakeToken_.get());
    lastScreen_ = screen;
    out_ << "--- screen ---\n";
    out_ << (screen.empty() ? std::string("(no screen)\n") : screen);
    out_ << "---" << std::endl;
}

ConsoleFrontEnd::~ConsoleFrontEnd() { RunLoop::main().cancelPreviousPerformRequests(wakeToken_.get()); }

void ConsoleFrontEnd::showChanges() {
    if (!printed_ || UIViewAnimation::inFlight() != 0) return;
    auto& loop = RunLoop::main();
    const std::string screen = driver_.screenText();
    const double due = printedAt_ + kFiguresIntervalSeconds;
    // A change of figures waits for the interval; so does a further change
    // of the same screen's content that came by itself (a list moving on as
    // files finish), while the first one after a command shows at once. A
    // new screen or alert always shows at once.
    const bool heldKind = withoutFigures(screen) == withoutFigures(lastScreen_) ||
                          (printedUnprompted_ && frameOf(screen) == frameOf(lastScreen_));
    if (loop.now() < due && screen != lastScreen_ && heldKind) {
        // Held back; the wake-up runs the loop's idle work again when the
        // interval is over, which prints the latest state then.
        printOpenedURLs();
        out_.flush();
        loop.cancelPreviousPerformRequests(wakeToken_.get());
        loop.performAfterDelay(wakeToken_, due - loop.now(), [] {});
        return;
    }
    printScreenText(screen, false, true);
}

bool ConsoleFrontEnd::execute(const std::string& rawLine) {
    std::string line = trim(rawLine);
    if (line.empty() || line[0] == '#') return true;
    size_t space = line.find(' ');
    std::string verb = line.substr(0, space);
    // The argument keeps its inner spaces; `type` keeps it exactly as given.
    std::string rawArgument = space == std::string::npos ? std::string() : rawLine.substr(rawLine.find(' ') + 1);
    std::string argument = trim(rawArgument);

    bool ok = true;
    bool known = true;
    bool needsArgument = false;
    int64_t number = 0;
    double seconds = 0.0;
    if (verb == "quit" || verb == "exit") {
        return false;
    } else if (verb == "help") {
        out_ << helpText();
        for (const auto& command : commands_) {
            std::string padded = "  " + command.verb;
            padded.resize(std::max<size_t>(padded.size() + 1, 17), ' ');
            out_ << padded << command.description << "\n";
        }
        out_ << std::flush;
        return true;
    } else if (verb == "show") {
        driver_.settle();
        printScreen(true);
        return true;
    } else if (verb == "tap") {
        needsArgument = argument.empty();
        if (!needsArgument) ok = driver_.tap(argument);
    } else if (verb == "row" || verb == "swipe" || verb == "toggle" || verb == "mark" || verb == "tile") {
        if (!parseInteger(argument, number)) {
            out_ << "! " << verb << " needs a row, tile or switch number" << std::endl;
            return true;
        }
        ok = verb == "row"     ? driver_.tapRow(number)
             : verb == "swipe" ? driver_.swipeRow(number)
             : verb == "mark"  ? driver_.markRow(number)
             : verb == "tile"  ? driver_.tapTile(number)
                               : driver_.toggleSwitch(number);
    } else if (verb == "slide") {
        double value = 0.0;
        if (!parseNumber(argument, value)) {
            out_ << "! slide needs a number" << std::endl;
            return true;
        }
        ok = driver_.slide(value);
    } else if (verb == "type") {
        needsArgument = rawArgument.empty();
        if (!needsArgument) ok = driver_.type(rawArgument);
    } else if (verb == "return") {
        ok = driver_.pressReturn();
    } else if (verb == "clear") {
        ok = driver_.clear();
    } else if (verb == "pull") {
        ok = driver_.pull();
    } else if (verb == "touch") {
        std::optional<Point> point;
        int64_t taps = 1;
        if (!parseTouch(argument, point, taps)) {
            out_ << "! touch needs nothing, or X Y, then twice for a double tap" << std::endl;
            return true;
        }
        ok = driver_.touch(point, taps);
    } else if (verb == "scroll") {
        needsArgument = argument.empty();
        if (!needsArgument) ok = driver_.scroll(argument);
    } else if (verb == "page") {
        needsArgument = argument.empty();
        if (!needsArgument) ok = driver_.page(argument);
    } else if (verb == "alert") {
        needsArgument = argument.empty();
        if (!needsArgument) ok = driver_.pressAlertButton(argument);
    } else if (verb == "back") {
        ok = driver_.back();
    } else if (verb == "pick") {
        needsArgument = argument.empty();
        if (!needsArgument) ok = driver_.pick(argument);
    } else if (verb == "wait") {
        if (!parseSeconds(argument, seconds)) {
            out_ << "! wait needs a number of seconds (0 to 86400)" << std::endl;
            return true;
        }
        driver_.wait(seconds);
    } else {
        known = false;
        for (const auto& command : commands_) {
            if (command.verb != verb) continue;
            known = true;
            if (command.actionWithArgument) {
                needsArgument = argument.empty();
                if (!needsArgument) command.actionWithArgument(argument);
            } else if (command.action) {
                command.action();
            }
            break;
        }
    }
    if (!known) {
        out_ << "! unknown command \"" << verb << "\" (help lists the commands)" << std::endl;
        return true;
    }
    if (needsArgument) {
        out_ << "! " << verb << " needs an argument" << std::endl;
        return true;
    }
    if (!ok) out_ << "! " << driver_.lastError() << std::endl;
    driver_.settle();
    printScreen(false);
    return true;
}

void ConsoleFrontEnd::addCommand(const std::string& verb, const std::string& description,
                                 std::function<void()> action) {
    commands_.push_back({verb, description, std::move(action), {}});
}

void ConsoleFrontEnd::addCommandWithArgument(const std::string& verb, const std::string& description,
                                             std::function<void(const std::string& argument)> action) {
    commands_.push_back({verb, description, {}, std::move(action)});
}

int ConsoleFrontEnd::run() {
    driver_.settle();
    printScreen(true);
    std::string line;
    while (!(stopRequested_ && stopRequested_()) && std::getline(in_, line)) {
        if (!execute(line)) break;
    }
    return 0;
}

}  // namespace platform
