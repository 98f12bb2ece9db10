#pragma once
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace platform {

class UIDriver;

// The application's console: it prints the description of the screen on top
// whenever it changes and reads the driver's verbs from its input, one
// command per line, so that a person or a script can use the application from
// a terminal. Commands:
//   tap TITLE      row N      swipe N     toggle N    scroll down|up
//   type TEXT      return     clear       pull
//   alert TITLE    back       pick PATH
//   wait SECONDS   show       help        quit
// Empty lines and lines starting with "#" are skipped. A command that cannot
// be done prints "! " and the reason. A URL the application opens in the
// system browser is printed as "(browser) URL", a review request of the
// application as "(notice) review requested".
class ConsoleFrontEnd {
public:
    ConsoleFrontEnd(UIDriver& driver, std::istream& in, std::ostream& out) : driver_(driver), in_(in), out_(out) {}

    // Prints the screen, then runs commands until the input ends or "quit".
    // Answers the exit status.
    int run();
    // Runs one command line; false when it asks to quit.
    bool execute(const std::string& line);
    static std::string helpText();
    // Prints the screen when it changed since it was last printed, once no
    // animation is in flight: for what arrives while the console waits for
    // a command (a listing, a finished transfer, an alert). A change of
    // figures alone (progress, a running time, counts), and any further
    // change of the same screen's content that came by itself, is printed
    // at most once every kFiguresIntervalSeconds; the latest state is
    // printed when the interval is over. A new screen or alert, and the
    // first change after a command, show at once.
    void showChanges();
    static constexpr double kFiguresIntervalSeconds = 1.0;
    ~ConsoleFrontEnd();
    ConsoleFrontEnd(const ConsoleFrontEnd&) = delete;
    ConsoleFrontEnd& operator=(const ConsoleFrontEnd&) = delete;
    // A command of the application's own, without an argument (such as
    // sending the application to the background); help lists it with its
    // one-line description. A verb of the built-in set is not replaced.
    void addCommand(const std::string& verb, const std::string& description, std::function<void()> action);
    // The same for a command that takes an argument (the rest of the line).
    void addCommandWithArgument(const std::string& verb, const std::string& description,
                                std::function<void(const std::string& argument)> action);
    // Checked before each command: once it answers true no further command
    // runs (the application asked to end).
    void setStopRequested(std::function<bool()> stop) { stopRequested_ = std::move(stop); }

private:
    void printScreen(bool force);
    void printScreenText(const std::string& screen, bool force, bool unprompted);
    void printOpenedURLs();

    UIDriver& driver_;
    std::istream& in_;
    std::ostream& out_;
    struct Command {
        std::string verb;
        std::string description;
        std::function<void()> action;
        std::function<void(const std::string&)> actionWithArgument;
    };
    std::vector<Command> commands_;
    std::string lastScreen_;
    bool printed_ = false;
    double printedAt_ = 0.0;  // on the main loop's clock
    bool printedUnprompted_ = false;  // the last print came by itself, not after a command
    // The target of the wake-up that prints a held-back change of figures.
    std::shared_ptr<int> wakeToken_ = std::make_shared<int>(0);
    size_t openedShown_ = 0;
    size_t reviewsShown_ = 0;
    size_t handoversShown_ = 0;
    std::function<bool()> stopRequested_;
};

}  // namespace platform
