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
// a terminal. Its commands are one table (builtIns) that both the reader of
// a line and help go by; a line is read after its leading blanks, its verb
// ending at the first space or tab. Empty lines and lines starting with "#"
// are skipped. A command that cannot be done prints "! " and the reason, and
// so does a finger's act that changed nothing on the screen; every other
// command is answered with the screen. A URL the application opens in the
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
    // How help lists a command: "  VERB ARGUMENT" and its description (lines
    // after the first go under it).
    struct HelpEntry {
        std::string verb;
        std::string argument;
        std::string description;
    };
    // The built-in commands, then the added ones, as help lists them.
    static std::string helpText(const std::vector<HelpEntry>& added = {});
    static std::string helpLine(const HelpEntry& entry);
    // Prints the screen when it changed since it was last printed, once no
    // animation is in flight: for what arrives while the console waits for
    // a command (a listing, a finished transfer, an alert). A change of
    // figures alone (progress, a running time, counts) is printed at most
    // once every kFiguresIntervalSeconds. Other changes of the same screen
    // that come by themselves (a list moving on as files finish) show at
    // once up to kBurstScreens after a command, then at most one each
    // kFiguresIntervalSeconds. A held-back change prints its latest state
    // when its time has come; a new screen or alert shows at once.
    void showChanges();
    static constexpr double kFiguresIntervalSeconds = 1.0;
    static constexpr double kBurstScreens = 3.0;
    // How long a command waits for its animations before it answers. A
    // screen still animating then is printed by showChanges once it ends.
    void setAnimationWait(double seconds) { animationWait_ = seconds; }
    static constexpr double kAnimationWaitSeconds = 10.0;
    ~ConsoleFrontEnd();
    ConsoleFrontEnd(const ConsoleFrontEnd&) = delete;
    ConsoleFrontEnd& operator=(const ConsoleFrontEnd&) = delete;
    // A command of the application's own, without an argument (such as
    // sending the application to the background); help lists it with its
    // one-line description. A verb of the built-in set is not replaced.
    void addCommand(const HelpEntry& help, std::function<void()> action);
    void addCommand(const std::string& verb, const std::string& description, std::function<void()> action) {
        addCommand(HelpEntry{verb, "", description}, std::move(action));
    }
    // The same for a command that takes an argument (the rest of the line).
    // The action answers why it could not be carried out (printed as a "!"
    // line), or nothing.
    void addCommandWithArgument(const HelpEntry& help, std::function<std::string(const std::string& argument)> action);
    void addCommandWithArgument(const std::string& verb, const std::string& description,
                                std::function<std::string(const std::string& argument)> action) {
        addCommandWithArgument(HelpEntry{verb, "", description}, std::move(action));
    }
    // Checked before each command: once it answers true no further command
    // runs (the application asked to end).
    void setStopRequested(std::function<bool()> stop) { stopRequested_ = std::move(stop); }

private:
    // What a command came to: carried out (the screen is printed after it),
    // answered with its own lines (a refusal says why), the end, or no such
    // command.
    enum class Outcome { Done, Answered, Quit, Unknown };
    // What a command takes: nothing (words after it are ignored), words it
    // reads itself, a text that must not be empty, or a text kept exactly.
    enum class Argument { None, Words, Text, ExactText };
    struct BuiltIn {
        std::string verb;
        std::string argumentName;
        std::string description;  // empty: not listed
        Argument argument;
        std::function<Outcome(ConsoleFrontEnd&, const std::string& verb, const std::string& argument)> run;
    };
    static const std::vector<BuiltIn>& builtIns();
    // Prints the driver's reason when the act did nothing.
    Outcome done(bool ok);
    Outcome refuse(const std::string& reason);
    void printScreen(bool force);
    void printScreenText(const std::string& screen, bool force, bool unprompted);
    // Prints what the application handed outside since the last time;
    // answers whether there was any.
    bool printOpenedURLs();
    // The "!" line of a finger's act that changed nothing on the screen.
    static std::string nothingChanged(const std::string& act, const std::string& screen);

    UIDriver& driver_;
    std::istream& in_;
    std::ostream& out_;
    struct Command {
        HelpEntry help;
        std::function<void()> action;
        std::function<std::string(const std::string&)> actionWithArgument;
    };
    std::vector<Command> commands_;
    std::string lastScreen_;
    bool printed_ = false;
    double printedAt_ = 0.0;  // on the main loop's clock
    // How many changes of the same screen that came by themselves may still
    // show at once; one more each kFiguresIntervalSeconds, up to kBurstScreens.
    double burst_ = kBurstScreens;
    double burstAt_ = 0.0;
    double animationWait_ = kAnimationWaitSeconds;
    // The target of the wake-up that prints a held-back change of figures.
    std::shared_ptr<int> wakeToken_ = std::make_shared<int>(0);
    // The driver's act of the command running said why it could not be done.
    bool actFailed_ = false;
    size_t openedShown_ = 0;
    size_t reviewsShown_ = 0;
    size_t handoversShown_ = 0;
    std::function<bool()> stopRequested_;
};

}  // namespace platform
