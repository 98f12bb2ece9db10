// Seeded random sequences of what a person does with the upload queue,
// through the console of the real executable against vsftpd on loopback:
// folder uploads (some above the size at which a request is kept as one
// record, some sent over one connection as chains of files, each chain one
// row and one task), Stop all, Start all, a row's Delete and Reload, Clear
// uploads not running, the server letting sessions through or holding them,
// and every way a session ends (end of input, SIGTERM, kill -9 right after a
// request, in the middle of an action or during the way out). After each
// restart the queue (its task files, and the rows the console shows) is
// compared with a simple model: every task (a file, or a chain) in the state
// the console last showed, no deleted row back and none of its files sent
// after the deletion, every file on the server or in the queue, once; a
// chain queued with its last files in order, every file before them on the
// server. Where the model cannot know (an upload running when the server let
// it through, a command whose answer a kill cut off, the file a chain had in
// flight at a kill, a row that started before its Delete was answered) it
// allows exactly the outcomes that could be.
//
// A few seeds run here; QUILL_QUEUE_MODEL_SEED=N (one seed, with
// QUILL_QUEUE_MODEL_STEPS, QUILL_QUEUE_MODEL_LARGE and
// QUILL_QUEUE_MODEL_CHAINED optional) runs another in
// QuillmereQueueModel.SeedFromTheEnvironment; scripts/queue-model runs many.
#include "ServerConsoleFixture.h"

#include "core/CFileObject.h"
#include "core/CFileUtils.h"
#include "transfer/CFTPTask.h"
#include "transfer/CTaskCenter.h"
#include "transfer/CTaskObject.h"
#include "transfer/ChainPartRecord.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using quilltest::ConsoleSession;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;

// What a task can be seen as after a restart: a bit each, so that a model
// task holds the set of outcomes it allows. A chain reads waiting, paused or
// failed while its task is queued (whatever part it stands at), "on the
// server" once every file of it is, and "gone" when it is not queued and not
// every file of it was sent.
constexpr unsigned kWaiting = 1, kPaused = 2, kFailed = 4, kGone = 8, kSent = 16;

std::string seenNames(unsigned seen) {
    static const std::pair<unsigned, const char*> names[] = {
        {kWaiting, "waiting"}, {kPaused, "paused"}, {kFailed, "failed"}, {kGone, "gone"}, {kSent, "on the server"}};
    std::string text;
    for (const auto& [bit, name] : names)
        if (seen & bit) text += (text.empty() ? "" : "|") + std::string(name);
    return text.empty() ? "nothing" : text;
}

// A task of the queue: one file, or a chain of files sent over one
// connection, in the order it sends them.
struct ModelTask {
    std::vector<std::string> files;
    bool chain = false;
    unsigned allowed = kWaiting;
    // Deleted from its row and answered, or gone at a restart: it must never
    // come back, and none of its files may reach the server after that
    // moment (the server's counts of them then are kept here), but for the
    // one a stop may have cut as the server stored it.
    bool deleted = false;
    std::map<std::string, int> sentWhenDeleted;
    std::string mayStillArrive;
    std::string label() const {
        return chain ? "the chain " + files.front() + ".." + files.back() + " (" + std::to_string(files.size()) +
                           " files)"
                     : files.front();
    }
};

// A task file of the queue, as a start reads it: its files still to send
// (a chain moved on to the part its part record names) and its state.
struct QueuedTask {
    std::vector<std::string> files;
    unsigned seen = kWaiting;
};

struct VisibleRow {
    int row;
    std::string name;
    std::string state;
    // "and N more files" on a chain's row; 0 when it says nothing.
    size_t more = 0;
    bool running() const {
        return state != "Waiting" && state != "Paused" && state.rfind("Failed", 0) != 0;
    }
};

class QuillmereQueueModel : public quilltest::ServerConsoleFixture {
protected:
    QuillmereQueueModel() { keepContainerInMemory(); }
    ~QuillmereQueueModel() override {
        if (session_) session_->finish(kCeilingMs);
    }

    // Ceiling against a hang only: the verdict waits for lines and files.
    static constexpr int kCeilingMs = 120000;
    // Files of the request that is large (well above the size kept as one
    // record, so that its task files are still being written when the next
    // commands come; over one connection, several chains), and of the small
    // ones (above it too; over one connection, one chain each).
    size_t large_ = 2500;
    // Requests over one connection: 1 every one, 0 none, -1 about half.
    int chained_ = -1;
    const size_t small_[3] = {70, 90, 130};
    static constexpr int kRequests = 4;

    // Runs one sequence of `steps` actions and ends it with a restart.
    void runSequence(uint32_t seed, int steps) {
        random_.seed(seed);
        seed_ = seed;
        startServer(quilltest::TransferService::ftp);
        if (HasFailure()) return;
        ftp->holdNewSessions(true);
        for (int r = 0; r < kRequests; ++r) {
            const size_t files = r == 0 && pick(3) != 0 ? large_ : small_[pick(3)];
            for (size_t i = 0; i < files; ++i) write("R" + std::to_string(r) + "/f" + std::to_string(i), "x");
            requestSizes_.push_back(files);
        }
        start();
        for (int step = 0; step < steps && !HasFailure(); ++step) act();
        if (!HasFailure()) endAndCheck(pick(4));
    }

    // What the sequence did, as a failure names it.
    const std::string& trail() const { return trail_; }

private:
    uint32_t pick(uint32_t count) { return static_cast<uint32_t>(random_() % count); }

    void note(const std::string& what) { trail_ += "  " + what + "\n"; }
    std::string where() const {
        return "seed " + std::to_string(seed_) + " (QUILL_QUEUE_MODEL_SEED=" + std::to_string(seed_) +
               " replays it), after:\n" + trail_;
    }
    bool fail(const std::string& what) {
        ADD_FAILURE() << what << "\n" << where() << "\n--- last output ---\n"
                      << (session_ ? session_->output().substr(session_->output().size() > 6000
                                                                    ? session_->output().size() - 6000
                                                                    : 0)
                                   : std::string());
        return false;
    }
    // A refusal in the answer, but for that of a row's button that went
    // before its tap, which may come late (endAndCheck counts those).
    static bool refused(const std::string& answer) {
        for (size_t at = answer.rfind("! ", 0) == 0 ? 0 : answer.find("\n! "); at != std::string::npos;
             at = answer.find("\n! ", at + 1)) {
            const std::string line = answer.substr(at, answer.find('\n', at + 1) - at);
            if (line.find("nothing titled \"Delete\"") == std::string::npos &&
                line.find("nothing titled \"Reload\"") == std::string::npos)
                return true;
        }
        return false;
    }
    // Sends the command and waits for the text, or for the console's refusal.
    bool step(const std::string& line, const std::string& expected) {
        session_->send(line);
        waitWhileReading(
            *session_,
            [&] {
                const std::string answer = session_->sinceLastCommand();
                return answer.find(expected) != std::string::npos || refused(answer);
            },
            kCeilingMs);
        return session_->sinceLastCommand().find(expected) != std::string::npos ||
               fail("no \"" + expected + "\" after " + line);
    }

    void start() {
        session_ = std::make_unique<ConsoleSession>(containerRoot());
        if (!session_->waitFor("row 3: Files", kCeilingMs)) fail("no first screen");
        onTransfers_ = false;
    }
    bool goHome() {
        if (!onTransfers_) return true;
        onTransfers_ = false;
        return step("tap Close", "row 3: Files");
    }
    // The progress screen; false when the home screen offers none (no task).
    bool goTransfers() {
        if (onTransfers_) return true;
        session_->send("tap (progress)");
        waitWhileReading(
            *session_,
            [&] {
                const std::string answer = session_->sinceLastCommand();
                return answer.find("title: Transfers") != std::string::npos ||
                       answer.find("(progress)\" on screen") != std::string::npos;
            },
            kCeilingMs);
        onTransfers_ = session_->sinceLastCommand().find("title: Transfers") != std::string::npos;
        return onTransfers_;
    }
    std::vector<VisibleRow> visibleRows() {
        static const std::regex line(R"(^row (\d+): (R\d+/f\d+) \| ([^\n]*)$)");
        static const std::regex moreFiles(R"(^(.*?) ?\|? ?and (\d+) more files?$)");
        std::vector<VisibleRow> rows;
        const std::string screen = screenShownLast(session_->output());
        std::istringstream lines(screen);
        std::smatch m;
        for (std::string text; std::getline(lines, text);) {
            if (!std::regex_match(text, m, line) || m[3].str().rfind("Size:", 0) == 0) continue;
            VisibleRow row{std::stoi(m[1]), m[2], m[3]};
            std::smatch more;
            const std::string rest = m[3];
            if (std::regex_match(rest, more, moreFiles)) {
                row.state = more[1];
                row.more = std::stoul(more[2]);
            }
            rows.push_back(row);
        }
        return rows;
    }
    ModelTask* taskOfFile(const std::string& name) {
        const auto found = taskOf_.find(name);
        return found == taskOf_.end() ? nullptr : &tasks_[found->second];
    }
    bool anyQueued() const {
        for (const auto& task : tasks_)
            if (task.allowed & (kWaiting | kPaused | kFailed)) return true;
        return false;
    }

    // Sets every task that may run while the server lets sessions through
    // as possibly sent.
    void serverMaySend() {
        for (auto& task : tasks_)
            if (task.allowed & kWaiting) task.allowed |= kSent;
    }
    unsigned waitingNow() const { return kWaiting | kFailed | (serverOpen_ ? kSent : 0); }
    // A chain let through keeps its session while the server holds new
    // ones: it may go on from file to file.
    bool runsMayGoOn() const {
        if (serverOpen_) return true;
        for (const auto& task : tasks_)
            if (task.chain && (task.allowed & kSent) && (task.allowed & kWaiting)) return true;
        return false;
    }

    void act() {
        switch (pick(12)) {
        case 0:
        case 1:
            if (nextRequest_ < kRequests) return request();
            return stopAll(false);
        case 2:
        case 3:
            return stopAll(false);
        case 4:
            return startAll(false);
        case 5:
        case 6:
            return rowAction(pick(3) != 0, false);
        case 7:
            return clear(false);
        case 8:
            return toggleServer();
        case 9:
            return endAndCheck(pick(5));
        default:
            return quickly();
        }
    }

    // (more) → Settings → "Transfer over one connection" as asked → Done,
    // on the home screen. The switch is read from the screen: a kill may
    // have cut off the saving of an earlier change.
    bool setOneConnection(bool on) {
        if (!step("tap (more)", "button: Settings") || !step("tap Settings", "title: Settings")) return false;
        static const std::regex row(R"(row \d+: Transfer over one connection\nswitch (\d+): (on|off)\n)");
        std::smatch m;
        const std::string screen = screenShownLast(session_->output());
        if (!std::regex_search(screen, m, row)) return fail("no switch \"Transfer over one connection\"");
        if ((m[2] == "on") != on && !step("toggle " + m[1].str(), "switch " + m[1].str() + (on ? ": on" : ": off")))
            return false;
        return step("tap Done", "row 3: Files");
    }

    // Files → (edit) → mark Rk → Upload → the server → incoming → Upload →
    // OK, over one connection or not. The browser needs the server: it lets
    // sessions through until the upload is tapped, then holds them again
    // unless it was letting them through.
    void request() {
        const int r = nextRequest_++;
        if (!goHome()) return;
        const std::string folder = "R" + std::to_string(r);
        const bool chained = pick(2) == 0 ? chained_ != 0 : chained_ == 1;
        note("request " + folder + " (" + std::to_string(requestSizes_[r]) + " files" +
             (chained ? ", over one connection)" : ")"));
        if (!setOneConnection(chained)) return;
        ftp->holdNewSessions(false);
        serverMaySend();
        uploadThroughThePicker(*session_, {folder}, [&] { ftp->holdNewSessions(!serverOpen_); });
        if (HasFailure()) return fail("the request was not made"), void();
        // The folder's files in the order the request takes them, and over
        // one connection so many to a chain.
        std::vector<std::string> files;
        for (const auto& record : CFileUtils::getAllFilesUnder(documents() + "/" + folder))
            files.push_back(record->stringFileName().value_or(""));
        if (files.size() != requestSizes_[r]) return fail("the folder lists otherwise than written"), void();
        const size_t perTask = chained ? CTaskCenter::kMaxChainParts : 1;
        for (size_t from = 0; from < files.size(); from += perTask) {
            ModelTask task;
            task.files.assign(files.begin() + static_cast<ptrdiff_t>(from),
                              files.begin() + static_cast<ptrdiff_t>(std::min(files.size(), from + perTask)));
            task.chain = chained;
            task.allowed = waitingNow();
            for (const auto& name : task.files) taskOf_[name] = tasks_.size();
            tasks_.push_back(std::move(task));
        }
        if (!step("tap Done", "bar button: (edit)")) return;
        step("back", "row 3: Files");
    }

    // More → the row → Done. With `cutOff` the last tap is sent and not
    // awaited (a kill follows).
    bool fromMore(const std::string& row, bool cutOff) {
        if (!goTransfers()) return false;
        if (!step("tap More", row) || !step("tap " + row, row + " (checked)")) return false;
        if (cutOff) session_->send("tap Done");
        else if (!step("tap Done", "title: Transfers")) return false;
        return true;
    }
    // Rows that show a running upload have not answered a stop: they may
    // be anything a run ends as. Two run at most, so up to two not on screen
    // may be too.
    void runningRowsMayBeAnything(unsigned anything) {
        int shown = 0;
        if (!cutOff_)
            for (const auto& row : visibleRows())
                if (row.running())
                    if (ModelTask* task = taskOfFile(row.name)) {
                        task->allowed |= anything;
                        ++shown;
                    }
        slack_ += std::max(0, 2 - shown);
    }
    // More → the row → Done for every queued task: each becomes `becomes`
    // (or stays as it was, with the answer cut off). A stop or a clear
    // leaves the runs under way to end as they may.
    void wholeQueue(const std::string& row, unsigned becomes, bool stopsRuns, bool cutOff) {
        if (!anyQueued()) return;
        note(row + (cutOff ? " (cut off)" : ""));
        if (!fromMore(row, cutOff)) return;
        const bool goOn = runsMayGoOn();
        for (auto& task : tasks_)
            if (task.allowed & (kWaiting | kPaused | kFailed))
                task.allowed = (cutOff ? task.allowed : 0) | becomes | (task.allowed & kSent);
        if (!stopsRuns) return;
        cutOff_ = cutOff;
        runningRowsMayBeAnything(kWaiting | kPaused | kFailed | (goOn ? kSent : 0));
        // A run stopped as the server stored its file is sent again later.
        if (goOn) twiceSlack_ += 2;
    }
    void stopAll(bool cutOff) { wholeQueue("Stop all uploads", kPaused | kFailed, true, cutOff); }
    void startAll(bool cutOff) { wholeQueue("Start all uploads", waitingNow(), false, cutOff); }
    void clear(bool cutOff) { wholeQueue("Clear uploads not running", kGone, true, cutOff); }
    // A row on screen (a file, or a chain named by the file it stands at):
    // swipe → Delete → Yes, or swipe → Reload. Only while the server holds
    // sessions, so that no row ends and moves meanwhile.
    void rowAction(bool remove, bool cutOff) {
        if (serverOpen_ || !anyQueued() || !goTransfers()) return;
        // A running row offers no swipe, a waiting one no Reload.
        std::vector<VisibleRow> rows;
        for (const auto& row : visibleRows())
            if (!row.running() && (remove || row.state != "Waiting")) rows.push_back(row);
        if (rows.empty()) return;
        const VisibleRow row = rows[pick(static_cast<uint32_t>(rows.size()))];
        ModelTask* task = taskOfFile(row.name);
        if (!task) return fail("a row of a file never requested: " + row.name), void();
        note(std::string(remove ? "Delete " : "Reload ") + row.name + (task->chain ? " (a chain)" : "") + " (row " +
             std::to_string(row.row) + ", " + row.state + ")" + (cutOff ? " (cut off)" : ""));
        // The row may have started meanwhile: a running row refuses the swipe.
        session_->send("swipe " + std::to_string(row.row));
        const std::string buttons = "row " + std::to_string(row.row) + " button: Delete";
        waitWhileReading(
            *session_,
            [&] {
                const std::string answer = session_->sinceLastCommand();
                return answer.find(buttons) != std::string::npos || answer.find("cannot be swiped") != std::string::npos;
            },
            kCeilingMs);
        if (session_->sinceLastCommand().find("cannot be swiped") != std::string::npos) {
            note("  (refused: the row runs now)");
            return;
        }
        if (session_->sinceLastCommand().find(buttons) == std::string::npos) return fail("no " + buttons), void();
        // The list moved (a run ended) before the swipe: another row is
        // swiped, and left so.
        if (session_->sinceLastCommand().find("row " + std::to_string(row.row) + ": " + row.name + " |") ==
            std::string::npos) {
            note("  (the row moved: another swiped)");
            return;
        }
        // A run whose session the server took before it held them may end
        // meanwhile: the list moves, and the swiped row's buttons go.
        // A waiting row may also start meanwhile (a chain of its request
        // ended, or a slot came free): its Delete then does nothing.
        auto startedMeanwhile = [&] {
            if (!remove || session_->sinceLastCommand().find("--- screen ---") == std::string::npos) return false;
            for (const auto& shown : visibleRows())
                if (shown.name == row.name) return shown.running();
            return false;
        };
        auto buttonGone = [&](const std::string& tap, const std::string& expected) {
            session_->send(tap);
            waitWhileReading(
                *session_,
                [&] {
                    const std::string answer = session_->sinceLastCommand();
                    return answer.find(expected) != std::string::npos || answer.find("\n! ") != std::string::npos ||
                           answer.rfind("! ", 0) == 0 || startedMeanwhile();
                },
                kCeilingMs);
            const std::string answer = session_->sinceLastCommand();
            if (answer.find(expected) != std::string::npos) return false;
            if (startedMeanwhile()) {
                note("  (the row runs now: its Delete does nothing)");
                // The tap may yet be refused (its button went with the
                // row's change): its answer comes before the next screen.
                ++rowsMoved_;
                session_->send("show");
                waitWhileReading(
                    *session_,
                    [&] { return session_->sinceLastCommand().find("--- screen ---") != std::string::npos; },
                    kCeilingMs);
                return true;
            }
            if (answer.find("! nothing titled \"" + tap.substr(4) + "\"") == std::string::npos)
                return !fail("no \"" + expected + "\" after " + tap);
            note("  (the row moved: no " + tap.substr(4) + " button)");
            ++rowsMoved_;
            return true;
        };
        if (remove) {
            if (buttonGone("tap Delete", "alert button: Yes") || HasFailure()) return;
            if (cutOff) {
                session_->send("alert Yes");
                task->allowed |= kGone;
                return;
            }
            session_->send("alert Yes");
            waitWhileReading(
                *session_,
                [&] {
                    const std::string screen = screenShownLast(session_->sinceLastCommand());
                    return (screen.find("title: Transfers") != std::string::npos &&
                            screen.find("alert button: Yes") == std::string::npos) ||
                           session_->sinceLastCommand().find("\n! ") != std::string::npos;
                },
                kCeilingMs);
            const std::string screen = screenShownLast(session_->sinceLastCommand());
            if (screen.find("title: Transfers") == std::string::npos || screen.find("alert button: Yes") != std::string::npos)
                return fail("no \"title: Transfers\" after alert Yes"), void();
            // A row that started before the answer is kept, and runs.
            for (const auto& shown : visibleRows())
                if (shown.name == row.name) {
                    note("  (the row started before the answer: kept)");
                    task->allowed |= waitingNow();
                    return;
                }
            // The part a stop cut off as the server stored it may still be
            // logged; no other file of it may be sent from now on.
            task->mayStillArrive = (task->allowed & kSent) ? row.name : std::string();
            task->allowed = kGone | (task->allowed & kSent);
            task->deleted = true;
            task->sentWhenDeleted.clear();
            const auto sent = sentWhole();
            for (const auto& name : task->files) {
                const auto count = sent.find(name);
                task->sentWhenDeleted[name] = count == sent.end() ? 0 : count->second;
            }
            return;
        }
        if (cutOff) {
            // Tapped as the list moves, the tap may find no button: the
            // task stays as it was.
            session_->send("tap Reload");
            task->allowed |= waitingNow();
            return;
        }
        if (buttonGone("tap Reload", "title: Transfers") || HasFailure()) return;
        task->allowed = waitingNow() | (task->allowed & kSent);
    }
    void toggleServer() {
        serverOpen_ = !serverOpen_;
        note(serverOpen_ ? "the server lets sessions through" : "the server holds new sessions");
        ftp->holdNewSessions(!serverOpen_);
        if (serverOpen_) serverMaySend();
    }
    // Commands in quick succession after the last request, then an end:
    // within the time the request's task files are still being written.
    void quickly() {
        note("quickly:");
        for (int n = 1 + static_cast<int>(pick(3)); n > 0 && !HasFailure(); --n) {
            switch (pick(5)) {
            case 0: stopAll(false); break;
            case 1: rowAction(true, false); break;
            case 2: startAll(false); break;
            case 3: clear(false); break;
            default: rowAction(true, false); break;
            }
        }
        if (!HasFailure()) endAndCheck(pick(5));
    }

    bool chainWaits() const {
        for (const auto& task : tasks_)
            if (task.chain && (task.allowed & kWaiting)) return true;
        return false;
    }
    // A kill while a chain goes from file to file: once the server has
    // stored a few more files (the part records' moment), or once none
    // comes (the chain was stopped, or has ended).
    void killAmidAChain() {
        const int more = 1 + static_cast<int>(pick(40));
        note("  (after " + std::to_string(more) + " more files stored)");
        auto stored = [&] {
            int all = 0;
            for (const auto& [name, count] : sentWhole()) all += count;
            return all;
        };
        const int from = stored();
        int last = from;
        // Waits while files keep coming: a pause of the log as long as the
        // reading's step, twice over, ends the wait.
        for (int idle = 0; idle < 2 && last - from < more;) {
            session_->waitFor("\x01", 200);
            const int now = stored();
            idle = now == last ? idle + 1 : 0;
            last = now;
        }
    }

    // Ends the session: 0 end of input, 1 SIGTERM, 2 kill -9, 3 kill -9
    // during the way out, 4 kill -9 with an action's last command unanswered.
    void endAndCheck(uint32_t how) {
        static const char* names[] = {"end of input", "SIGTERM", "kill -9", "kill -9 during the way out",
                                      "kill -9 in the middle of "};
        if (how == 4) {
            note(names[how]);
            switch (pick(5)) {
            case 0: stopAll(true); break;
            case 1: startAll(true); break;
            case 2: clear(true); break;
            case 3: rowAction(true, true); break;
            default: rowAction(false, true); break;
            }
            if (HasFailure()) return;
        } else {
            note(names[how]);
        }
        // A run let through may have ended on the server while its task
        // had not yet been told: on the server and in the queue.
        if (runsMayGoOn()) twiceSlack_ += 2;
        int status = 0;
        if (how == 0) {
            status = session_->finish(kCeilingMs);
        } else if (how == 1) {
            ::kill(session_->pid(), SIGTERM);
            status = session_->finish(kCeilingMs);
        } else if (how == 3) {
            session_->closeInput();
            ::kill(session_->pid(), SIGKILL);
            status = session_->finish(kCeilingMs);
        } else {
            if (how == 2 && chainWaits() && runsMayGoOn()) killAmidAChain();
            ::kill(session_->pid(), SIGKILL);
            status = session_->finish(kCeilingMs);
        }
        const std::string output = session_->output();
        session_.reset();
        // A Delete or Reload tapped as the session was cut off may find the
        // list moved too.
        if (how == 4) ++rowsMoved_;
        if (how <= 1 && status != 0) return fail("the session ended with " + std::to_string(status)), void();
        // A swipe of a row that started meanwhile is the one refusal expected.
        for (size_t at = output.find("\n! "); at != std::string::npos; at = output.find("\n! ", at + 1)) {
            const std::string line = output.substr(at + 1, output.find('\n', at + 1) - at - 1);
            // So is a tap on a progress button that an empty queue does not
            // show, and one on a row's button that went as the list moved.
            if (line.find("cannot be swiped") != std::string::npos || line.find("(progress)") != std::string::npos)
                continue;
            if ((line.find("nothing titled \"Delete\"") != std::string::npos ||
                 line.find("nothing titled \"Reload\"") != std::string::npos) &&
                rowsMoved_-- > 0)
                continue;
            return fail("a command was refused: " + line), void();
        }
        restartAndCheck();
    }

    // The task files of the queue: the files of the uploads not finished,
    // each task with how it reads. Request records are not read: the check
    // waits until the start has made every task of them.
    std::string taskFolder() const { return caches() + "/task_cfg_files"; }
    bool requestRecordsLeft() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(taskFolder(), error))
            if (entry.path().filename().string().rfind(".request-", 0) == 0) return true;
        return false;
    }
    std::vector<QueuedTask> queuedOnDisk() const {
        std::vector<QueuedTask> queued;
        const int folder = ::open(taskFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(taskFolder(), error)) {
            const std::string file = entry.path().filename();
            if (file.front() == '.') continue;
            auto task = CTaskObject::taskObjectWithFile(entry.path());
            if (!task || task->checkTaskStatu(CTaskObject::kStatuFinished)) continue;
            QueuedTask read;
            read.seen = task->checkTaskStatu(CTaskObject::kStatuFailed)    ? kFailed
                        : task->checkTaskStatu(CTaskObject::kStatuStopped) ? kPaused
                                                                           : kWaiting;
            auto chain = std::dynamic_pointer_cast<CFTPTask>(task);
            if (chain && chain->isHasSubTask()) {
                // Where a start takes it up: at the part its record names.
                if (auto part = folder >= 0 ? ChainPartRecord::read(folder, file) : std::nullopt)
                    chain->moveToPart(*part);
                std::unordered_set<const CFTPTask*> seen;
                for (auto part = chain; part && seen.insert(part.get()).second; part = part->nextTask())
                    read.files.push_back(part->localFileName().value_or("(no name) " + file));
            } else {
                read.files.push_back(task->localFileName().value_or("(no name) " + file));
            }
            queued.push_back(std::move(read));
        }
        if (folder >= 0) ::close(folder);
        return queued;
    }
    std::map<std::string, int> sentWhole() const {
        static const std::regex stored(R"re(OK UPLOAD: Client "[^"]*", "[^"]*/incoming/(R\d+/f\d+)", 1 bytes)re");
        std::map<std::string, int> counts;
        const std::string log = serverLog();
        for (auto it = std::sregex_iterator(log.begin(), log.end(), stored); it != std::sregex_iterator(); ++it)
            ++counts[(*it)[1]];
        return counts;
    }
    static int countOf(const std::map<std::string, int>& counts, const std::string& name) {
        const auto found = counts.find(name);
        return found == counts.end() ? 0 : found->second;
    }

    // What a check finds of each task: how it reads, and its task file when
    // it is queued (the row shows it).
    struct Seen {
        unsigned now = kGone;
        const QueuedTask* queued = nullptr;
    };

    // Compares what is queued and sent with the model; answers the faults
    // (empty when it agrees) and, in `seen`, what each task was seen as.
    std::string compare(const std::vector<QueuedTask>& queued, std::vector<Seen>& seen) const {
        if (requestRecordsLeft()) return "request records are still being made into tasks\n";
        const auto sent = sentWhole();
        int slack = slack_;
        int twiceSlack = twiceSlack_;
        std::ostringstream faults;
        // Faults no ambiguity excuses first, then the others.
        int reported = 0;
        std::vector<std::string> strict, other;
        auto fault = [&](const std::string& text, bool isStrict = false) {
            ++reported;
            (isStrict ? strict : other).push_back(text);
        };
        std::map<std::string, int> counts;
        // Each task file belongs to the model's task of its first file.
        seen.assign(tasks_.size(), Seen{});
        std::map<std::string, int> timesQueued;
        for (const auto& task : queued) {
            for (const auto& name : task.files) ++timesQueued[name];
            const auto owner = taskOf_.find(task.files.front());
            if (owner == taskOf_.end()) {
                fault(task.files.front() + ": queued, and never requested", true);
                continue;
            }
            if (seen[owner->second].queued)
                fault(tasks_[owner->second].label() + ": queued in two task files", true);
            seen[owner->second].queued = &task;
        }
        for (const auto& [name, times] : timesQueued)
            if (times > 1) fault(name + ": queued " + std::to_string(times) + " times", true);
        for (size_t t = 0; t < tasks_.size(); ++t) {
            const ModelTask& task = tasks_[t];
            const QueuedTask* q = seen[t].queued;
            // A queued chain holds its last files, in order: those before
            // them were sent (a chain that skips or repeats a file is a fault).
            size_t from = task.files.size();
            if (q) {
                if (q->files.size() <= task.files.size() &&
                    std::equal(q->files.begin(), q->files.end(), task.files.end() - static_cast<ptrdiff_t>(q->files.size())))
                    from = task.files.size() - q->files.size();
                else
                    fault(task.label() + ": queued from " + q->files.front() + " with " +
                              std::to_string(q->files.size()) + " files, not its last ones in order",
                          true);
            }
            bool allSent = true, sentThisRound = false;
            size_t firstUnsent = task.files.size();
            for (size_t i = 0; i < task.files.size(); ++i) {
                const std::string& name = task.files[i];
                const int before = countOf(sentAtCheck_, name);
                const int onServer = countOf(sent, name) - before;
                const bool queuedHere = i >= from;
                sentThisRound = sentThisRound || onServer > 0;
                if (onServer == 0 && before == 0) {
                    allSent = false;
                    firstUnsent = std::min(firstUnsent, i);
                    if (q && !queuedHere) fault(task.label() + ": " + name + " neither sent nor queued", true);
                } else if (i > firstUnsent && !queuedHere) {
                    fault(task.label() + ": " + name + " sent while a file before it was not", true);
                }
                // Sends that no check excused: a file is sent once, or is
                // queued and not sent; an earlier check excused what it
                // found more (it will be sent once more when it was queued).
                const int unexcused = before + onServer - countOf(sendsExcused_, name) - (queuedHere ? 0 : 1);
                // The part a chain had in flight at an end may be stored and
                // still be its first; a later part never is.
                if (queuedHere && unexcused > 0 && i > from)
                    fault(task.label() + ": " + name + " sent and queued after the chain's first file", true);
                else if (unexcused > 0 && (twiceSlack -= unexcused) < 0)
                    fault(name + ": sent " + std::to_string(before + onServer) + " times in all (" +
                          std::to_string(onServer) + " since the last restart) and queued " +
                          std::to_string(queuedHere ? 1 : 0) + " times");
                // A deleted task's files reach the server no more.
                if (task.deleted) {
                    const int after = countOf(sent, name) - countOf(task.sentWhenDeleted, name);
                    if (after > (name == task.mayStillArrive ? 1 : 0))
                        fault(task.label() + ": deleted, and " + name + " sent " + std::to_string(after) +
                                  " times after that",
                              true);
                }
            }
            // A task sent before the last check and not queued since stays
            // sent; one the model has gone, and no file sent since, is gone.
            unsigned now = q ? q->seen : allSent ? kSent : kGone;
            if (now == kSent && !(task.allowed & kSent) && !sentThisRound) now = kGone;
            seen[t].now = now;
            if (task.allowed & now) continue;
            ++counts[seenNames(task.allowed) + " read " + seenNames(now)];
            // A run not on screen may have gone on after a stop (waiting,
            // failed or sent instead of paused), or kept its row through a
            // clear; it never loses its task.
            const bool runningOutcome = now != kGone && (now != kPaused || (task.allowed & kGone));
            if (task.deleted) fault(task.label() + ": deleted, and now " + seenNames(now), true);
            else if (!runningOutcome || slack-- <= 0)
                fault(task.label() + ": " + seenNames(task.allowed) + " in the model, " + seenNames(now),
                      !runningOutcome);
        }
        strict.insert(strict.end(), other.begin(), other.end());
        for (size_t i = 0; i < strict.size() && i < 20; ++i) faults << strict[i] << "\n";
        if (reported) {
            faults << reported << " faults; tasks by what the model allowed and what they read:\n";
            for (const auto& [what, count] : counts) faults << "  " << count << ": " << what << "\n";
        }
        return faults.str();
    }

    // The first row on screen that reads otherwise than its task file: the
    // file a chain stands at, its state and how many files follow.
    std::string rowsDiffer(const std::vector<Seen>& seen) {
        for (const auto& row : visibleRows()) {
            const auto owner = taskOf_.find(row.name);
            const Seen* it = owner == taskOf_.end() ? nullptr : &seen[owner->second];
            const unsigned shown = row.state == "Waiting"               ? kWaiting
                                   : row.state == "Paused"              ? kPaused
                                   : row.state.rfind("Failed", 0) == 0 ? kFailed
                                                                        : kWaiting;
            const std::string what = "row " + std::to_string(row.row) + " " + row.name + " reads " + row.state +
                                     (row.more ? " and " + std::to_string(row.more) + " more" : "") + ", ";
            if (!it || !it->queued) return what + "its task is not queued\n";
            if (it->queued->files.front() != row.name)
                return what + "its task file stands at " + it->queued->files.front() + "\n";
            if (it->now != shown && !(it->now == kWaiting && shown == kFailed))
                return what + "its task file " + seenNames(it->now) + "\n";
            if (row.more + 1 != it->queued->files.size())
                return what + "its task file holds " + std::to_string(it->queued->files.size()) + " files\n";
        }
        return {};
    }

    void restartAndCheck() {
        serverOpen_ = false;
        ftp->holdNewSessions(true);
        note("restart");
        start();
        if (HasFailure()) return;
        std::vector<Seen> seen;
        std::vector<QueuedTask> queued;
        std::string faults;
        const bool rows = anyQueued() && goTransfers();
        // What the model allows comes about by itself (the start makes the
        // tasks its records hold, vsftpd logs an upload a kill cut short):
        // the check waits for it, or for the ceiling when it never comes.
        // Then the rows on screen read as their task files do.
        waitWhileReading(
            *session_,
            [&] {
                queued = queuedOnDisk();
                faults = compare(queued, seen);
                if (faults.empty() && rows) faults = rowsDiffer(seen);
                return faults.empty();
            },
            30000);
        if (!faults.empty()) return fail("the queue after the restart differs from the model:\n" + faults), void();
        // Uploads from here on are counted from here: what this check
        // allowed (a file sent twice, or stored and queued again, which it
        // will be sent once more for) is excused from now on, nothing more.
        sentAtCheck_ = sentWhole();
        std::set<std::string> stillQueued;
        for (const auto& task : queued) stillQueued.insert(task.files.begin(), task.files.end());
        for (const auto& [name, count] : sentAtCheck_)
            sendsExcused_[name] = std::max(countOf(sendsExcused_, name), count - (stillQueued.count(name) ? 0 : 1));
        // What is gone stays gone, whatever the next session does: none of
        // its files is sent from here on (but the one a kill may have left in
        // flight, whose log line may come late).
        // A waiting task may run and fail against the held server.
        for (size_t t = 0; t < tasks_.size(); ++t) {
            ModelTask& task = tasks_[t];
            const unsigned now = seen[t].now;
            const bool mayHaveRun = (task.allowed & kSent) != 0;
            task.allowed = now == kWaiting ? kWaiting | kFailed : now;
            if (now != kGone || task.deleted) {
                task.deleted = task.deleted || now == kGone;
                continue;
            }
            task.deleted = true;
            task.mayStillArrive.clear();
            task.sentWhenDeleted.clear();
            for (const auto& name : task.files) {
                task.sentWhenDeleted[name] = countOf(sentAtCheck_, name);
                if (mayHaveRun && task.mayStillArrive.empty() && task.sentWhenDeleted[name] == 0)
                    task.mayStillArrive = name;
            }
        }
        slack_ = 0;
        twiceSlack_ = 0;
        cutOff_ = false;
        rowsMoved_ = 0;
    }

    std::mt19937 random_;
    uint32_t seed_ = 0;
    std::string trail_;
    std::unique_ptr<ConsoleSession> session_;
    bool onTransfers_ = false;
    bool serverOpen_ = false;
    bool cutOff_ = false;
    // Row buttons that went before their tap, as the list moved.
    int rowsMoved_ = 0;
    int nextRequest_ = 0;
    std::vector<size_t> requestSizes_;
    // The tasks requested, and the task of each file.
    std::vector<ModelTask> tasks_;
    std::map<std::string, size_t> taskOf_;
    // Tasks that may read otherwise than the model says because a run not
    // on screen may have been under way (two run at most).
    int slack_ = 0;
    // Files that may be both on the server and queued (or sent twice).
    int twiceSlack_ = 0;
    // The uploads the server's log showed at the last check, and of each
    // file how many sends beyond its one the checks so far excused.
    std::map<std::string, int> sentAtCheck_;
    std::map<std::string, int> sendsExcused_;
};

class QuillmereQueueModelSeeds : public QuillmereQueueModel, public ::testing::WithParamInterface<uint32_t> {};

constexpr int kStepsPerSequence = 16;

TEST_P(QuillmereQueueModelSeeds, KeepsWhatThePersonDid) { runSequence(GetParam(), kStepsPerSequence); }

// 2: a chain of 70 files and a request of 130 single files, stops, a
// Reload cut off by a kill, deletes, a kill during the way out, then two
// more chains each killed while it goes from file to file with the server
// letting it through;
// 21: two chains of 70 files, a Clear and a kill, stops with the server
// letting sessions through, each chain deleted from its row after it failed,
// kills in the middle of an action, SIGTERM.
INSTANTIATE_TEST_SUITE_P(Seeds, QuillmereQueueModelSeeds, ::testing::Values(2u, 21u));

// One seed given by the environment (scripts/queue-model runs many).
TEST_F(QuillmereQueueModel, SeedFromTheEnvironment) {
    const char* seed = std::getenv("QUILL_QUEUE_MODEL_SEED");
    if (!seed) GTEST_SKIP() << "QUILL_QUEUE_MODEL_SEED is not set";
    if (const char* large = std::getenv("QUILL_QUEUE_MODEL_LARGE")) large_ = std::stoul(large);
    if (const char* chained = std::getenv("QUILL_QUEUE_MODEL_CHAINED")) chained_ = std::stoi(chained);
    const char* steps = std::getenv("QUILL_QUEUE_MODEL_STEPS");
    runSequence(static_cast<uint32_t>(std::stoul(seed)), steps ? std::stoi(steps) : kStepsPerSequence);
    std::cout << "seed " << seed << ":\n" << trail();
}

}  // namespace
