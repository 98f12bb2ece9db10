#include "platform/driver/ConsoleFrontEnd.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/driver/UIDriver.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/ScreenDescription.h"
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

// The built-in commands: what the parser runs, and what help lists, in
// help's order. A command's argument is the rest of its line after the blank
// (spaces or tabs) that ends the verb.
const std::vector<ConsoleFrontEnd::BuiltIn>& ConsoleFrontEnd::builtIns() {
    using A = Argument;
    auto numbered = [](bool (UIDriver::*act)(int64_t)) {
        return [act](ConsoleFrontEnd& console, const std::string& verb, const std::string& argument) {
            int64_t number = 0;
            if (!parseInteger(argument, number)) return console.refuse(verb + " needs a row, tile or switch number");
            return console.done((console.driver_.*act)(number));
        };
    };
    auto named = [](bool (UIDriver::*act)(const std::string&)) {
        return [act](ConsoleFrontEnd& console, const std::string&, const std::string& argument) {
            return console.done((console.driver_.*act)(argument));
        };
    };
    auto plain = [](bool (UIDriver::*act)()) {
        return [act](ConsoleFrontEnd& console, const std::string&, const std::string&) {
            return console.done((console.driver_.*act)());
        };
    };
    static const std::vector<BuiltIn> table = {
        {"tap", "TITLE", "tap a button, bar button, field, label or row by what it shows", A::Text, named(&UIDriver::tap)},
        {"row", "N", "tap row N (its list scrolls it into view first)", A::Words, numbered(&UIDriver::tapRow)},
        {"swipe", "N", "swipe row N (shows its delete button or its menu)", A::Words, numbered(&UIDriver::swipeRow)},
        {"mark", "N", "tap the select button of row N, in edit or select mode; a marked row\nreads (marked)",
         A::Words, numbered(&UIDriver::markRow)},
        {"tile", "N", "tap tile N of a grid of pictures (tap NAME takes a tile by its name)", A::Words,
         numbered(&UIDriver::tapTile)},
        {"toggle", "N", "tap switch N", A::Words, numbered(&UIDriver::toggleSwitch)},
        {"slide", "VALUE", "drag the slider on screen to the value", A::Words,
         [](ConsoleFrontEnd& console, const std::string&, const std::string& argument) {
             double value = 0.0;
             if (!parseNumber(argument, value)) return console.refuse("slide needs a number");
             return console.done(console.driver_.slide(value));
         }},
        {"type", "TEXT", "type into the field that has focus", A::ExactText, named(&UIDriver::type)},
        {"return", "", "press the return key", A::None, plain(&UIDriver::pressReturn)},
        {"clear", "", "empty the field that has focus", A::None, plain(&UIDriver::clear)},
        {"pull", "", "pull the list down to refresh it", A::None, plain(&UIDriver::pull)},
        {"touch", "[X Y]",
         "put a finger where nothing is named (a picture): the screen's middle,\nor X Y in points from its top left; "
         "a last word twice taps twice",
         A::Words,
         [](ConsoleFrontEnd& console, const std::string&, const std::string& argument) {
             std::optional<Point> point;
             int64_t taps = 1;
             if (!parseTouch(argument, point, taps))
                 return console.refuse("touch needs nothing, or X Y, then twice for a double tap");
             return console.done(console.driver_.touch(point, taps));
         }},
        {"scroll", "WHERE", "move the list on screen by a page of rows: down or up", A::Text, named(&UIDriver::scroll)},
        {"page", "WHERE", "turn the pages on screen as a swipe would: next, previous, left or right", A::Text,
         [](ConsoleFrontEnd& console, const std::string&, const std::string& argument) {
             return console.done(console.driver_.page(argument));
         }},
        {"alert", "TITLE", "press a button of the open alert", A::Text, named(&UIDriver::pressAlertButton)},
        {"back", "", "go back", A::None, plain(&UIDriver::back)},
        {"pick", "PATH", "answer the open picker (of pictures or documents) with the file at PATH", A::Text,
         named(&UIDriver::pick)},
        {"wait", "SECONDS", "let the application run", A::Words,
         [](ConsoleFrontEnd& console, const std::string&, const std::string& argument) {
             double seconds = 0.0;
             if (!parseSeconds(argument, seconds)) return console.refuse("wait needs a number of seconds (0 to 86400)");
             console.driver_.wait(seconds);
             return console.done(true);
         }},
        {"show", "", "print the screen again", A::None,
         [](ConsoleFrontEnd& console, const std::string&, const std::string&) {
             console.driver_.settle();
             console.printScreen(true);
             return Outcome::Answered;
         }},
        {"help", "", "", A::None,
         [](ConsoleFrontEnd& console, const std::string&, const std::string&) {
             std::vector<HelpEntry> added;
             for (const auto& command : console.commands_) added.push_back(command.help);
             console.out_ << helpText(added) << std::flush;
             return Outcome::Answered;
         }},
        {"quit", "", "leave", A::None,
         [](ConsoleFrontEnd&, const std::string&, const std::string&) { return Outcome::Quit; }},
        {"exit", "", "", A::None, [](ConsoleFrontEnd&, const std::string&, const std::string&) { return Outcome::Quit; }},
    };
    return table;
}

std::string ConsoleFrontEnd::helpLine(const HelpEntry& entry) {
    std::string usage = "  " + entry.verb + (entry.argument.empty() ? "" : " " + entry.argument);
    usage.resize(std::max<size_t>(usage.size() + 1, 17), ' ');
    std::string text = usage;
    for (char c : entry.description) text += c == '\n' ? std::string("\n") + std::string(17, ' ') : std::string(1, c);
    return text + "\n";
}

std::string ConsoleFrontEnd::helpText(const std::vector<HelpEntry>& added) {
    std::string text = "commands:\n";
    for (const auto& command : builtIns()) {
        if (!command.description.empty()) text += helpLine({command.verb, command.argumentName, command.description});
    }
    for (const auto& entry : added) text += helpLine(entry);
    return text;
}

std::string ConsoleFrontEnd::nothingChanged(const std::string& act, const std::string& screen) {
    std::string reason = act + ": nothing changed on screen";
    // A row that holds buttons is seldom what takes the tap: its buttons are
    // named by the row ("row 7 button: Save").
    if (act.rfind("row ", 0) == 0) {
        const std::string prefix = act + " button: ";
        const size_t at = screen.find("\n" + prefix);
        if (at != std::string::npos || screen.rfind(prefix, 0) == 0) {
            const size_t start = (at == std::string::npos ? 0 : at + 1) + prefix.size();
            std::string button = screen.substr(start, screen.find('\n', start) - start);
            if (const size_t states = button.rfind(" ("); states != std::string::npos && button.back() == ')' &&
                                                        button.front() != '(')
                button.erase(states);
            reason += " (its buttons are tapped by name: tap " + act + " " + button + ")";
        }
    }
    return reason;
}

bool ConsoleFrontEnd::printOpenedURLs() {
    bool printed = false;
    // A folder of the application's own that was found to be something else
    // (a link, a file) and set aside: what it held is not used, which a
    // person must hear of (the start otherwise looks like a first one).
    for (const auto& notice : OwnedFolder::takeSetAsideNotices()) {
        out_ << "(notice) " << notice << "\n";
        printed = true;
    }
    // What the application handed to the system browser, as a person would
    // see it open there. An address comes from a page, a file or a server,
    // so it is escaped as the screen's texts are.
    const auto& opened = UIApplication::sharedApplication().openedURLs();
    if (openedShown_ > opened.size()) openedShown_ = 0;
    for (; openedShown_ < opened.size(); ++openedShown_, printed = true)
        out_ << "(browser) " << ScreenElement::shownText(opened[openedShown_]) << "\n";
    // The system's review sheet, which is not one of the application's screens.
    const size_t reviews = UIApplication::sharedApplication().reviewRequestCount();
    if (reviewsShown_ > reviews) reviewsShown_ = 0;
    for (; reviewsShown_ < reviews; ++reviewsShown_, printed = true) out_ << "(notice) review requested\n";
    // Files handed to another application through the open-in menu.
    const auto handovers = UIDocumentInteractionController::handovers();
    if (handoversShown_ > handovers.size()) handoversShown_ = 0;
    for (; handoversShown_ < handovers.size(); ++handoversShown_, printed = true) {
        const auto& handover = handovers[handoversShown_];
        out_ << "(open in) " << ScreenElement::shownText(handover.application) << ": "
             << ScreenElement::shownText(TextUtils::lastPathComponent(handover.path)) << "\n";
    }
    return printed;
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
    printedAt_ = RunLoop::main().now();
    if (!unprompted) {
        // What a command brought shows at once, and so do the first changes after it.
        burst_ = kBurstScreens;
        burstAt_ = printedAt_;
    }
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
    const double now = loop.now();
    if (screen == lastScreen_) {
        printScreenText(screen, false, true);
        return;
    }
    burst_ = std::min(kBurstScreens, burst_ + (now - burstAt_) / kFiguresIntervalSeconds);
    burstAt_ = now;
    // A change of figures waits for the interval since the last screen. A
    // change of the same screen's content that came by itself (a list moving
    // on as files finish) shows at once while the burst allows, then at the
    // same pace. A new screen or alert always shows at once.
    const bool sameScreen = frameOf(screen) == frameOf(lastScreen_);
    double wake = now;
    if (withoutFigures(screen) == withoutFigures(lastScreen_)) {
        wake = printedAt_ + kFiguresIntervalSeconds;
    } else if (sameScreen && burst_ < 1.0) {
        wake = now + (1.0 - burst_) * kFiguresIntervalSeconds;
    }
    if (now < wake) {
        // Held back; the wake-up runs the loop's idle work again when the
        // time has come, which prints the latest state then.
        printOpenedURLs();
        out_.flush();
        loop.cancelPreviousPerformRequests(wakeToken_.get());
        loop.performAfterDelay(wakeToken_, wake - now, [] {});
        return;
    }
    if (sameScreen) burst_ = std::max(0.0, burst_ - 1.0);
    printScreenText(screen, false, true);
}

ConsoleFrontEnd::Outcome ConsoleFrontEnd::done(bool ok) {
    if (!ok) out_ << "! " << driver_.lastError() << std::endl;
    actFailed_ = !ok;
    return Outcome::Done;
}

ConsoleFrontEnd::Outcome ConsoleFrontEnd::refuse(const std::string& reason) {
    out_ << "! " << reason << std::endl;
    return Outcome::Answered;
}

bool ConsoleFrontEnd::execute(const std::string& rawLine) {
    // Blanks before the verb and the line's end are not part of the command.
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return true;
    line.erase(0, start);
    const size_t blank = line.find_first_of(" \t");
    const std::string verb = line.substr(0, blank);
    // The argument keeps its inner blanks; `type` keeps it exactly as given
    // after the one blank that ends the verb.
    const std::string exact = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    const std::string argument = trim(exact);

    auto needs = [&](Argument kind) {
        return (kind == Argument::Text && argument.empty()) || (kind == Argument::ExactText && exact.empty());
    };
    // The screen before the command: a finger's act that leaves it as it was
    // is answered with a line that says so.
    const std::string before = driver_.screenText();
    // And what was under way: an act that set work going (a page loading,
    // a song being opened) shows its result when it comes.
    const uint64_t workBegun = WorkerThread::workBegunCount();
    const size_t scheduled = RunLoop::main().pendingScheduledCount();
    std::optional<std::string> fingerAct;
    actFailed_ = false;
    Outcome outcome = Outcome::Unknown;
    for (const auto& command : builtIns()) {
        if (command.verb != verb) continue;
        outcome = needs(command.argument) ? refuse(verb + " needs an argument")
                                          : command.run(*this, verb, command.argument == Argument::ExactText ? exact : argument);
        // The act as the answer names it: a typed text (a password, say) is
        // not repeated.
        if (command.verb != "wait") {
            fingerAct = command.argument == Argument::ExactText || argument.empty() ? verb : verb + " " + argument;
        }
        break;
    }
    if (outcome == Outcome::Unknown) {
        for (const auto& command : commands_) {
            if (command.help.verb != verb) continue;
            outcome = Outcome::Done;
            if (command.actionWithArgument) {
                if (needs(Argument::Text)) {
                    outcome = refuse(verb + " needs an argument");
                    break;
                }
                if (const std::string reason = command.actionWithArgument(argument); !reason.empty())
                    outcome = refuse(reason);
            } else if (command.action) {
                command.action();
            }
            break;
        }
    }
    switch (outcome) {
        case Outcome::Quit: return false;
        case Outcome::Answered: return true;
        case Outcome::Unknown: refuse("unknown command \"" + verb + "\" (help lists the commands)"); return true;
        case Outcome::Done: break;
    }
    if (driver_.settle(animationWait_)) {
        const std::string screen = driver_.screenText();
        if (screen == lastScreen_ && !printOpenedURLs()) {
            // Nothing to show: a finger's act that changed nothing says so;
            // what else was carried out (a wait, a command of the
            // application's) is answered with the screen as it is.
            if (actFailed_) {
                out_.flush();
            } else if (fingerAct && screen == before) {
                const bool setGoing = WorkerThread::workBegunCount() != workBegun ||
                                      RunLoop::main().pendingScheduledCount() > scheduled;
                if (setGoing) out_.flush();
                else refuse(nothingChanged(*fingerAct, screen));
            } else {
                printScreenText(screen, true, false);
            }
            return true;
        }
        printScreenText(screen, false, false);
        return true;
    }
    // An animation still runs after the wait (an opening that waits for its
    // picture, on a loaded machine): the screen it leads to is printed as a
    // change once it ends, never the half-drawn one now.
    burst_ = kBurstScreens;
    burstAt_ = RunLoop::main().now();
    printOpenedURLs();
    out_.flush();
    return true;
}

void ConsoleFrontEnd::addCommand(const HelpEntry& help, std::function<void()> action) {
    commands_.push_back({help, std::move(action), {}});
}

void ConsoleFrontEnd::addCommandWithArgument(const HelpEntry& help,
                                             std::function<std::string(const std::string& argument)> action) {
    commands_.push_back({help, {}, std::move(action)});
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
