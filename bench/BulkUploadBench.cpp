// A folder of many empty files uploaded through a console session of the real
// executable to a real vsftpd on loopback, one task per file: the time from
// the last tap on Upload until the console answers (the alert that the files
// were added), and the time from the end of the input right after that answer
// (the uploads queued, the first two running) until the process has ended.
// The server holds new sessions from the tap on, so the running uploads wait
// for its greeting whatever the machine's speed and the exit always meets
// the whole queue, the worker still writing the request's task files. One run
// per count; peak memory of the application. --single runs the counts it
// names again with "Transfer over one connection" on. --changes runs, for
// each count it names, two sessions that change the whole queue once it is
// listed, on the progress screen: Stop all uploads, `background`, Start all
// uploads, Stop all uploads again, then the end of the input; and Stop all
// uploads, Clear uploads not running, then the end of the input. Each time
// is from the command to the console's answer (to the process's end).
//
//   bench_bulk_upload [--counts 10000,100000] [--single 100000] [--changes 100000] [--app PATH]
#include "ConsoleBench.h"
#include "QuillmereChild.h"
#include "support/TestContainer.h"
#include "support/VsftpdServer.h"

#include "core/CHostObject.h"
#include "core/CoreArchiveClasses.h"
#include "core/Utils.h"
#include "platform/services/Container.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "transfer/CFTPHost.h"
#include "transfer/TaskArchiveClasses.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using consolebench::Clock;
using consolebench::seconds;

struct Figures {
    double answered = 0, exited = 0;
    long peakKiB = 0;
};

// The row of the entry on the last screen printed ("row N"), or "".
std::string rowOf(const std::string& output, const std::string& name) {
    const size_t screen = output.rfind("--- screen ---");
    const size_t at = output.find(": " + name + " |", screen == std::string::npos ? 0 : screen);
    if (at == std::string::npos) return {};
    const size_t start = output.rfind("row ", at);
    return start == std::string::npos ? std::string() : output.substr(start, at - start);
}

// The whole-queue changes of one session, in seconds, in the order made.
using Changes = std::vector<std::pair<std::string, double>>;

// Which changes a session makes after the queue is listed.
enum class Changing { none, stopStartExit, stopClearExit };

std::optional<Figures> run(int count, bool single, Changing changing = Changing::none, Changes* changes = nullptr) {
    const std::string root = quilltest::makeTempFolder("bench-bulk-upload");
    quilltest::VsftpdServer server(quilltest::VsftpdServer::Options{.homeFiles = {{"incoming/old.txt", "old"}}});
    if (!server.start()) {
        std::fprintf(stderr, "vsftpd: %s\n", server.error().c_str());
        return std::nullopt;
    }
    {
        // The server record, saved as the application reads it.
        platform::InstanceOwner owner;
        platform::Container::setRoot(root);
        platform::RunLoop::main().bindToCurrentThread();
        registerCoreArchiveClasses();
        registerTaskArchiveClasses();
        auto host = std::make_shared<CFTPHost>();
        host->setHostType(CHostObject::kHostTypeFTP);
        host->setHostName(std::string("Box"));
        host->setHostAddress(server.host());
        host->setHostPort(static_cast<uint64_t>(server.port()));
        host->setUserName(server.user());
        host->setUserPassword(server.password());
        host->setDefaultRemotePath(std::string("/"));
        if (!host->coverSaveToFile()) return std::nullopt;
        Utils::setSwitchValueForKey(single, Utils::kSingleTransferKey);
        platform::UserDefaults::standard().synchronize();
    }
    const std::string folder = root + "/Documents/F";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) ::close(::open((folder + "/f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644));

    Figures figures;
    quilltest::ConsoleSession session(root);
    const int wait = 1200000;
    bool ok = session.waitFor("row 3: Files", wait) && session.step("tap Files", "F |", wait) &&
              session.step("tap (edit)", "bar button: Done", wait);
    ok = ok && session.step("mark " + rowOf(session.output(), "F").substr(4), "(marked)", wait) &&
         session.step("tap Upload", "title: Upload To", wait) && session.step("tap FTP Servers", "row 0: Box", wait) &&
         session.step("row 0", "incoming |", wait);
    ok = ok && session.step(rowOf(session.output(), "incoming"), "old.txt |", wait);
    if (ok) {
        server.holdNewSessions(true);
        const auto tapped = Clock::now();
        ok = session.step("tap Upload", "alert button: OK", wait);
        figures.answered = seconds(tapped);
    }
    if (ok && changing != Changing::none) {
        // Back to the home screen, then Transfers → More → the row → Done.
        ok = session.step("alert OK", "title: Files", wait) && session.step("tap Done", "bar button: (edit)", wait) &&
             session.step("back", "row 3: Files", wait) && session.step("tap (progress)", "title: Transfers", wait);
        auto menu = [&](const std::string& row) {
            if (!ok) return;
            ok = session.step("tap More", row, wait) && session.step("tap " + row, row + " (checked)", wait);
            const auto from = Clock::now();
            ok = ok && session.step("tap Done", "title: Transfers", wait);
            changes->emplace_back(row, seconds(from));
        };
        menu("Stop all uploads");
        if (changing == Changing::stopStartExit) {
            if (ok) {
                const auto from = Clock::now();
                ok = session.step("background", "--- screen ---", wait);
                changes->emplace_back("background", seconds(from));
            }
            menu("Start all uploads");
            menu("Stop all uploads");
        } else {
            menu("Clear uploads not running");
        }
    }
    figures.peakKiB = static_cast<long>(session.peakMemoryBytes() / 1024);
    const auto ending = Clock::now();
    const int status = session.finish(wait);
    figures.exited = seconds(ending);
    server.holdNewSessions(false);
    server.stop();
    quilltest::removeTree(root);
    if (!ok || status != 0) return std::nullopt;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts{10000, 100000};
    std::vector<int> single;
    std::vector<int> changing;
    auto countsOf = [](const std::string& text) {
        std::vector<int> list;
        std::istringstream in(text);
        for (std::string n; std::getline(in, n, ',');) list.push_back(std::max(1, std::atoi(n.c_str())));
        return list;
    };
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--app") consolebench::application() = argv[i + 1];
        else if (option == "--counts") counts = countsOf(argv[i + 1]);
        else if (option == "--single") single = countsOf(argv[i + 1]);
        else if (option == "--changes") changing = countsOf(argv[i + 1]);
    }
    if (!changing.empty()) {
        std::printf("\nThe whole queue changed on the progress screen: each change until the console answers, "
                    "then the end of the input until the process ended (seconds)\n\n| files | changes, in order | exit |\n"
                    "|---:|---|---:|\n");
        int failures = 0;
        for (int count : changing) {
            for (Changing session : {Changing::stopStartExit, Changing::stopClearExit}) {
                Changes changes;
                const auto figures = run(count, false, session, &changes);
                std::string made;
                for (const auto& [what, took] : changes) {
                    char text[96];
                    std::snprintf(text, sizeof text, "%s%s %.2f", made.empty() ? "" : ", ", what.c_str(), took);
                    made += text;
                }
                if (!figures) ++failures;
                std::printf("| %d | %s | %s |\n", count, made.c_str(),
                            figures ? std::to_string(figures->exited).substr(0, 5).c_str() : "failed");
                std::fflush(stdout);
            }
        }
        return failures == 0 ? 0 : 1;
    }
    std::printf("\nA folder of empty files uploaded, one task per file (seconds)\n\n");
    std::printf("| files | connections | console answers after the tap | exit right after | peak KiB |\n"
                "|---:|---|---:|---:|---:|\n");
    int failures = 0;
    std::vector<std::pair<int, bool>> rows;
    for (int count : counts) rows.emplace_back(count, false);
    for (int count : single) rows.emplace_back(count, true);
    for (const auto& [count, one] : rows) {
        const char* connections = one ? "one" : "one per file";
        const auto figures = run(count, one);
        if (!figures) {
            std::printf("| %d | %s | failed | | |\n", count, connections);
            ++failures;
            continue;
        }
        std::printf("| %d | %s | %.2f | %.2f | %ld |\n", count, connections, figures->answered, figures->exited,
                    figures->peakKiB);
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
