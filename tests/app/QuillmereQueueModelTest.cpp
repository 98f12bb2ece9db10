// Seeded random sequences of what a person does with the upload queue,
// through the console of the real executable against vsftpd on loopback:
// folder uploads (some above the size at which a request is kept as one
// record), Stop all, Start all, a row's Delete and Reload, Clear uploads not
// running, the server letting sessions through or holding them, and every
// way a session ends (end of input, SIGTERM, kill -9 right after a request,
// in the middle of an action or during the way out). After each restart the
// queue (its task files, and the rows the console shows) is compared with a
// simple model: every task in the state the console last showed, no deleted
// row back, every file on the server or in the queue, once. Where the model
// cannot know (an upload running when the server let it through, a command
// whose answer a kill cut off) it allows exactly the outcomes that could be.
//
// A few seeds run here; QUILL_QUEUE_MODEL_SEED=N (one seed, with
// QUILL_QUEUE_MODEL_STEPS and QUILL_QUEUE_MODEL_LARGE optional) runs another
// in QuillmereQueueModel.SeedFromTheEnvironment; scripts/queue-model runs many.
#include "ServerConsoleFixture.h"

#include "transfer/CTaskObject.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quilltest::ConsoleSession;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;

// What a task can be seen as after a restart: a bit each, so that a model
// task holds the set of outcomes it allows.
constexpr unsigned kWaiting = 1, kPaused = 2, kFailed = 4, kGone = 8, kSent = 16;

std::string seenNames(unsigned seen) {
    static const std::pair<unsigned, const char*> names[] = {
        {kWaiting, "waiting"}, {kPaused, "paused"}, {kFailed, "failed"}, {kGone, "gone"}, {kSent, "on the server"}};
    std::string text;
    for (const auto& [bit, name] : names)
        if (seen & bit) text += (text.empty() ? "" : "|") + std::string(name);
    return text.empty() ? "nothing" : text;
}

struct ModelTask {
    unsigned allowed = kWaiting;
    // Deleted from its row and answered: it must never come back.
    bool deleted = false;
};

struct VisibleRow {
    int row;
    std::string name;
    std::string state;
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
    // commands come), and of the small ones (above it too).
    size_t large_ = 2500;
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
    // Sends the command and waits for the text, or for the console's refusal.
    bool step(const std::string& line, const std::string& expected) {
        session_->send(line);
        waitWhileReading(
            *session_,
            [&] {
                const std::string answer = session_->sinceLastCommand();
                return answer.find(expected) != std::string::npos || answer.find("\n! ") != std::string::npos ||
                       answer.rfind("! ", 0) == 0;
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
        std::vector<VisibleRow> rows;
        const std::string screen = screenShownLast(session_->output());
        std::istringstream lines(screen);
        std::smatch m;
        for (std::string text; std::getline(lines, text);)
            if (std::regex_match(text, m, line) && m[3].str().rfind("Size:", 0) != 0)
                rows.push_back({std::stoi(m[1]), m[2], m[3]});
        return rows;
    }
    bool anyQueued() const {
        for (const auto& [name, task] : model_)
            if (task.allowed & (kWaiting | kPaused | kFailed)) return true;
        return false;
    }

    // Sets every task that may run while the server lets sessions through
    // as possibly sent.
    void serverMaySend() {
        for (auto& [name, task] : model_)
            if (task.allowed & kWaiting) task.allowed |= kSent;
    }
    unsigned waitingNow() const { return kWaiting | kFailed | (serverOpen_ ? kSent : 0); }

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

    // Files → (edit) → mark Rk → Upload → the server → incoming → Upload →
    // OK. The browser needs the server: it lets sessions through until the
    // upload is tapped, then holds them again unless it was letting them through.
    void request() {
        const int r = nextRequest_++;
        if (!goHome()) return;
        const std::string folder = "R" + std::to_string(r);
        note("request " + folder + " (" + std::to_string(requestSizes_[r]) + " files)");
        ftp->holdNewSessions(false);
        serverMaySend();
        uploadThroughThePicker(*session_, {folder}, [&] { ftp->holdNewSessions(!serverOpen_); });
        if (HasFailure()) return fail("the request was not made"), void();
        for (size_t i = 0; i < requestSizes_[r]; ++i)
            model_[folder + "/f" + std::to_string(i)] = {waitingNow(), false};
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
                if (row.running()) {
                    model_[row.name].allowed |= anything;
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
        for (auto& [name, task] : model_)
            if (task.allowed & (kWaiting | kPaused | kFailed))
                task.allowed = (cutOff ? task.allowed : 0) | becomes | (task.allowed & kSent);
        if (!stopsRuns) return;
        cutOff_ = cutOff;
        runningRowsMayBeAnything(kWaiting | kPaused | kFailed | (serverOpen_ ? kSent : 0));
        // A run stopped as the server stored its file is sent again later.
        if (serverOpen_) twiceSlack_ += 2;
    }
    void stopAll(bool cutOff) { wholeQueue("Stop all uploads", kPaused | kFailed, true, cutOff); }
    void startAll(bool cutOff) { wholeQueue("Start all uploads", waitingNow(), false, cutOff); }
    void clear(bool cutOff) { wholeQueue("Clear uploads not running", kGone, true, cutOff); }
    // A row on screen: swipe → Delete → Yes, or swipe → Reload. Only while
    // the server holds sessions, so that no row ends and moves meanwhile.
    void rowAction(bool remove, bool cutOff) {
        if (serverOpen_ || !anyQueued() || !goTransfers()) return;
        // A running row offers no swipe, a waiting one no Reload.
        std::vector<VisibleRow> rows;
        for (const auto& row : visibleRows())
            if (!row.running() && (remove || row.state != "Waiting")) rows.push_back(row);
        if (rows.empty()) return;
        const VisibleRow row = rows[pick(static_cast<uint32_t>(rows.size()))];
        note(std::string(remove ? "Delete " : "Reload ") + row.name + " (row " + std::to_string(row.row) + ", " +
             row.state + ")" + (cutOff ? " (cut off)" : ""));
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
        if (session_->sinceLastCommand().find("row " + std::to_string(row.row) + ": " + row.name + " |") ==
            std::string::npos)
            return fail("the swiped row is not " + row.name), void();
        ModelTask& task = model_[row.name];
        if (remove) {
            if (!step("tap Delete", "alert button: Yes")) return;
            if (cutOff) {
                session_->send("alert Yes");
                task.allowed |= kGone;
                return;
            }
            if (!step("alert Yes", "title: Transfers")) return;
            task = {kGone | (task.allowed & kSent), true};
            return;
        }
        if (cutOff) {
            session_->send("tap Reload");
            task.allowed |= waitingNow();
            return;
        }
        if (!step("tap Reload", "title: Transfers")) return;
        task.allowed = waitingNow() | (task.allowed & kSent);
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
        if (serverOpen_) twiceSlack_ += 2;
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
            ::kill(session_->pid(), SIGKILL);
            status = session_->finish(kCeilingMs);
        }
        const std::string output = session_->output();
        session_.reset();
        if (how <= 1 && status != 0) return fail("the session ended with " + std::to_string(status)), void();
        // A swipe of a row that started meanwhile is the one refusal expected.
        for (size_t at = output.find("\n! "); at != std::string::npos; at = output.find("\n! ", at + 1)) {
            const std::string line = output.substr(at + 1, output.find('\n', at + 1) - at - 1);
            // So is a tap on a progress button that an empty queue does not show.
            if (line.find("cannot be swiped") == std::string::npos && line.find("(progress)") == std::string::npos)
                return fail("a command was refused: " + line), void();
        }
        restartAndCheck();
    }

    // The task files of the queue: the names of the uploads not finished,
    // each with how it reads. Request records are not read: the check waits
    // until the start has made every task of them.
    std::string taskFolder() const { return caches() + "/task_cfg_files"; }
    bool requestRecordsLeft() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(taskFolder(), error))
            if (entry.path().filename().string().rfind(".request-", 0) == 0) return true;
        return false;
    }
    std::map<std::string, std::vector<unsigned>> queuedOnDisk() const {
        std::map<std::string, std::vector<unsigned>> queued;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(taskFolder(), error)) {
            const std::string file = entry.path().filename();
            if (file.front() == '.') continue;
            auto task = CTaskObject::taskObjectWithFile(entry.path());
            if (!task || task->checkTaskStatu(CTaskObject::kStatuFinished)) continue;
            const unsigned seen = task->checkTaskStatu(CTaskObject::kStatuFailed)    ? kFailed
                                  : task->checkTaskStatu(CTaskObject::kStatuStopped) ? kPaused
                                                                                     : kWaiting;
            queued[task->localFileName().value_or("(no name) " + file)].push_back(seen);
        }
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

    // Compares what is queued and sent with the model; answers the faults
    // (empty when it agrees) and, in `seen`, what each task was seen as.
    std::string compare(std::map<std::string, unsigned>& seen) const {
        if (requestRecordsLeft()) return "request records are still being made into tasks\n";
        const auto queued = queuedOnDisk();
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
        for (const auto& [name, task] : model_) {
            const auto q = queued.find(name);
            const size_t inQueue = q == queued.end() ? 0 : q->second.size();
            const auto s = sent.find(name);
            const auto before = sentAtCheck_.find(name);
            const int onServer = (s == sent.end() ? 0 : s->second) - (before == sentAtCheck_.end() ? 0 : before->second);
            if (inQueue > 1) fault(name + ": queued " + std::to_string(inQueue) + " times", true);
            if (onServer > 1 || (onServer && inQueue)) {
                if (twiceSlack-- <= 0)
                    fault(name + ": sent " + std::to_string(onServer) + " times and queued " +
                          std::to_string(inQueue) + " times");
            }
            // A file stored before the last check and not queued since stays sent.
            const bool sentEarlier = (task.allowed & kSent) && before != sentAtCheck_.end() && before->second > 0;
            const unsigned now = inQueue ? q->second.front() : onServer || sentEarlier ? kSent : kGone;
            seen[name] = now;
            if (task.allowed & now) continue;
            ++counts[seenNames(task.allowed) + " read " + seenNames(now)];
            // A run not on screen may have gone on after a stop (waiting,
            // failed or sent instead of paused), or kept its row through a
            // clear; it never loses its task.
            const bool runningOutcome = now != kGone && (now != kPaused || (task.allowed & kGone));
            if (task.deleted) fault(name + ": deleted, and now " + seenNames(now), true);
            else if (!runningOutcome || slack-- <= 0)
                fault(name + ": " + seenNames(task.allowed) + " in the model, " + seenNames(now), !runningOutcome);
        }
        for (const auto& [name, states] : queued)
            if (!model_.count(name)) fault(name + ": queued, and never requested", true);
        strict.insert(strict.end(), other.begin(), other.end());
        for (size_t i = 0; i < strict.size() && i < 20; ++i) faults << strict[i] << "\n";
        if (reported) {
            faults << reported << " faults; tasks by what the model allowed and what they read:\n";
            for (const auto& [what, count] : counts) faults << "  " << count << ": " << what << "\n";
        }
        return faults.str();
    }

    // The first row on screen that reads otherwise than its task file.
    std::string rowsDiffer(const std::map<std::string, unsigned>& seen) {
        for (const auto& row : visibleRows()) {
            const auto it = seen.find(row.name);
            const unsigned shown = row.state == "Waiting"               ? kWaiting
                                   : row.state == "Paused"              ? kPaused
                                   : row.state.rfind("Failed", 0) == 0 ? kFailed
                                                                        : kWaiting;
            if (it == seen.end() || (it->second != shown && !(it->second == kWaiting && shown == kFailed)))
                return "row " + std::to_string(row.row) + " " + row.name + " reads " + row.state +
                       ", its task file " + (it == seen.end() ? "none" : seenNames(it->second)) + "\n";
        }
        return {};
    }

    void restartAndCheck() {
        serverOpen_ = false;
        ftp->holdNewSessions(true);
        note("restart");
        start();
        if (HasFailure()) return;
        std::map<std::string, unsigned> seen;
        std::string faults;
        const bool rows = anyQueued() && goTransfers();
        // What the model allows comes about by itself (the start makes the
        // tasks its records hold, vsftpd logs an upload a kill cut short):
        // the check waits for it, or for the ceiling when it never comes.
        // Then the rows on screen read as their task files do.
        waitWhileReading(
            *session_,
            [&] {
                seen.clear();
                faults = compare(seen);
                if (faults.empty() && rows) faults = rowsDiffer(seen);
                return faults.empty();
            },
            30000);
        if (!faults.empty()) return fail("the queue after the restart differs from the model:\n" + faults), void();
        // What is gone stays gone, whatever the next session does.
        // A waiting task may run and fail against the held server.
        for (auto& [name, task] : model_)
            task = {seen[name] == kWaiting ? kWaiting | kFailed : seen[name], seen[name] == kGone};
        // Uploads from here on are counted afresh: one the model allowed twice
        // (queued again after it was stored) is on the server already.
        sentAtCheck_ = sentWhole();
        slack_ = 0;
        twiceSlack_ = 0;
        cutOff_ = false;
    }

    std::mt19937 random_;
    uint32_t seed_ = 0;
    std::string trail_;
    std::unique_ptr<ConsoleSession> session_;
    bool onTransfers_ = false;
    bool serverOpen_ = false;
    bool cutOff_ = false;
    int nextRequest_ = 0;
    std::vector<size_t> requestSizes_;
    std::map<std::string, ModelTask> model_;
    // Tasks that may read otherwise than the model says because a run not
    // on screen may have been under way (two run at most).
    int slack_ = 0;
    // Files that may be both on the server and queued (or sent twice).
    int twiceSlack_ = 0;
    // The uploads the server's log showed at the last check.
    std::map<std::string, int> sentAtCheck_;
};

class QuillmereQueueModelSeeds : public QuillmereQueueModel, public ::testing::WithParamInterface<uint32_t> {};

constexpr int kStepsPerSequence = 16;

TEST_P(QuillmereQueueModelSeeds, KeepsWhatThePersonDid) { runSequence(GetParam(), kStepsPerSequence); }

// 14: requests of 70 and 90 files, stops, a clear, deletes and starts with
// the server letting sessions through or not, two kills during the way out;
// 24: a request of 2,500 files, an end of input, Start all, Clear, Stop all,
// a request of 130 files, stops and a delete, a kill during the way out.
INSTANTIATE_TEST_SUITE_P(Seeds, QuillmereQueueModelSeeds, ::testing::Values(14u, 24u));

// One seed given by the environment (scripts/queue-model runs many).
TEST_F(QuillmereQueueModel, SeedFromTheEnvironment) {
    const char* seed = std::getenv("QUILL_QUEUE_MODEL_SEED");
    if (!seed) GTEST_SKIP() << "QUILL_QUEUE_MODEL_SEED is not set";
    if (const char* large = std::getenv("QUILL_QUEUE_MODEL_LARGE")) large_ = std::stoul(large);
    const char* steps = std::getenv("QUILL_QUEUE_MODEL_STEPS");
    runSequence(static_cast<uint32_t>(std::stoul(seed)), steps ? std::stoi(steps) : kStepsPerSequence);
}

}  // namespace
