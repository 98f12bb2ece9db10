// The local file browser as a person meets it, beside ls in the same run: a
// Documents folder of many files (10,000 and 100,000 unless told), opened
// from the home menu's Files in a console session of the real executable
// (from the tap until the screen shows its rows and their count) and
// searched (from typing a part of a name until the matching rows show);
// `ls -l` lists the folder and `ls -l | grep` finds the same names. Median of
// the repetitions; the application's peak memory over its whole session.
//
//   bench_local_files [--reps N] [--counts 10000,100000] [--app PATH]
#include "ConsoleBench.h"
#include "QuillmereChild.h"
#include "support/TestContainer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using consolebench::Clock;
using consolebench::median;
using consolebench::seconds;
using consolebench::statusKilobytes;

// Seconds a shell command line takes, its output thrown away.
std::optional<double> timedShell(const std::string& command) {
    const auto start = Clock::now();
    const int status = std::system((command + " > /dev/null").c_str());
    if (status == -1 || !WIFEXITED(status)) return std::nullopt;
    return seconds(start);
}

std::string fileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%06d.txt", i);
    return name;
}

struct Ours {
    double open = 0, search = 0;
    long peakKiB = 0;
};

std::optional<Ours> ours(const std::string& container, const std::string& part) {
    quilltest::ConsoleSession session(container);
    if (!session.started() || !session.waitFor("row 3: Files", 120000)) return std::nullopt;
    Ours o;
    auto start = Clock::now();
    // The first-run files join the folder's own.
    if (!session.step("tap Files", " of ", 600000)) return std::nullopt;
    o.open = seconds(start);
    if (!session.step("tap [Search]", "field: [Search] (focused)", 60000)) return std::nullopt;
    start = Clock::now();
    if (!session.step("type " + part, ": " + part, 600000)) return std::nullopt;
    o.search = seconds(start);
    o.peakKiB = statusKilobytes(session.pid(), "VmHWM:");
    session.finish();
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    std::vector<int> counts{10000, 100000};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--app") consolebench::application() = argv[i + 1];
        else if (option == "--counts") {
            counts.clear();
            std::istringstream in(argv[i + 1]);
            for (std::string n; std::getline(in, n, ',');) counts.push_back(std::max(1, std::atoi(n.c_str())));
        }
    }
    std::printf("\nFiles on a Documents folder, median of %d (seconds)\n\n", reps);
    std::printf("| files | ours: Files shown | ls -l | ratio | ours: search shown | ls -l \\| grep | ratio | our peak |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    int failures = 0;
    for (int count : counts) {
        const std::string container = quilltest::makeTempFolder("bench-local-files");
        const std::string documents = container + "/Documents";
        std::filesystem::create_directories(documents);
        for (int i = 0; i < count; ++i) std::ofstream(documents + "/" + fileName(i)) << i;
        // The names of one run of ten among them.
        const std::string part = fileName(count * 9 / 10).substr(0, 10);
        std::vector<double> open, search, list, grep;
        long peak = 0;
        for (int r = 0; r < reps; ++r) {
            const auto o = ours(container, part);
            const auto l = timedShell("ls -l '" + documents + "'");
            const auto g = timedShell("ls -l '" + documents + "' | grep " + part);
            if (!o || !l || !g) {
                std::fprintf(stderr, "bench_local_files: a run of %d files failed\n", count);
                ++failures;
                break;
            }
            open.push_back(o->open);
            search.push_back(o->search);
            list.push_back(*l);
            grep.push_back(*g);
            peak = std::max(peak, o->peakKiB);
            std::fprintf(stderr, "%d files, run %d: shown %.3f s (ls -l %.3f s), search %.3f s (ls -l | grep %.3f s), peak %.1f MB\n",
                         count, r + 1, o->open, *l, o->search, *g, o->peakKiB / 1024.0);
        }
        if (open.size() == static_cast<size_t>(reps)) {
            std::printf("| %d | %.3f | %.3f | %.2f | %.3f | %.3f | %.2f | %.1f MB |\n", count, median(open), median(list),
                        median(open) / median(list), median(search), median(grep), median(search) / median(grep),
                        peak / 1024.0);
        }
        quilltest::removeTree(container);
    }
    std::printf("\nours: from the tap on Files until the rows and their count show; from typing the part of a name\n"
                "until the first matching row shows. peak: the application's resident high-water mark.\n");
    return failures ? 1 : 0;
}
