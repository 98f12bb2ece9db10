// The PDF reader as a person meets it, beside pdftoppm in the same run: a
// PDF of many pages (300 unless told) in Documents, opened from Files in a
// console session of the real executable (from the tap on its row until
// page 1's text is on screen, i.e. the page is drawn) and paged through to
// the last page (each `page next` waits until that page is drawn); pdftoppm
// draws page 1, then every page, at the size the phone's reader shows a
// page. The drawing process alone is timed too: the file opened and every
// page drawn with its text and links at that size, one after the other, as
// the reader asks for them, beside pdftoppm drawing every page. Median of the
// repetitions; peak memory of the application, of its drawing process and of
// pdftoppm.
//
//   bench_pdf [--reps N] [--pages N] [--app PATH]   (--app: another build's
//   quillmere, to compare with an earlier state)
#include "ConsoleBench.h"
#include "QuillmereChild.h"
#include "support/PdfFixtures.h"
#include "support/TestContainer.h"
#include "platform/imaging/PdfHelperClient.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using consolebench::Clock;
using consolebench::median;
using consolebench::seconds;
using consolebench::statusKilobytes;

// Runs pdftoppm; its seconds and peak kB.
std::optional<std::pair<double, long>> pdftoppm(const std::string& file, const std::string& out, int first, int last) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string f = std::to_string(first), l = std::to_string(last);
        // The phone reader's page area is 375 x 485 points (the 375 x 667
        // screen less its bars), drawn at a pixel a point: the bench's pages
        // (612 x 792) fill it at 485 pixels high, as the reader draws them.
        execlp("pdftoppm", "pdftoppm", "-f", f.c_str(), "-l", l.c_str(), "-scale-to", "485", file.c_str(),
               out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return std::make_pair(seconds(start), usage.ru_maxrss);
}

// The drawing process alone: opened, then every page drawn at the reader's
// size with its text and links; its seconds.
std::optional<double> drawingProcess(const std::string& file, int pages) {
    const auto start = Clock::now();
    auto client = platform::PdfHelperClient::open(file, std::nullopt);
    if (!client) return std::nullopt;
    for (int page = 1; page <= pages; ++page) {
        if (!client->drawPage(page, 375, 485, true).bitmap) return std::nullopt;
    }
    const double spent = seconds(start);
    client->close();
    return spent;
}

struct Ours {
    double firstPage = 0, paging = 0;
    long appKiB = 0, helperKiB = 0;
};

std::optional<Ours> ours(const std::string& container, int pages) {
    quilltest::ConsoleSession session(container);
    if (!session.started() || !session.waitFor("row 3: Files")) return std::nullopt;
    if (!session.step("tap Files", "big.pdf | ")) return std::nullopt;
    const std::string list = session.sinceLastCommand();
    const size_t name = list.rfind(": big.pdf | ");
    const size_t row = list.rfind("row ", name);
    if (row == std::string::npos) return std::nullopt;
    Ours o;
    auto start = Clock::now();
    if (!session.step(list.substr(row, name - row), "label: Page 1\n")) return std::nullopt;
    o.firstPage = seconds(start);
    start = Clock::now();
    for (int page = 2; page <= pages; ++page) {
        if (!session.step("page next", "label: Page " + std::to_string(page) + "\n")) {
            std::fprintf(stderr, "bench_pdf: page %d never came\n%s\n", page, session.sinceLastCommand().c_str());
            return std::nullopt;
        }
    }
    o.paging = seconds(start);
    o.appKiB = statusKilobytes(session.pid(), "VmHWM:");
    for (pid_t child : quilltest::childProcesses(session.pid())) o.helperKiB = std::max(o.helperKiB, statusKilobytes(child, "VmHWM:"));
    session.finish();
    // The next run opens it at page 1 again.
    std::filesystem::remove(container + "/Library/PdfDocumentState.plist");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3, pages = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--reps") reps = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--pages") pages = std::max(2, std::atoi(argv[i + 1]));
        else if (option == "--app") consolebench::application() = argv[i + 1];
    }
    const std::string container = quilltest::makeTempFolder("bench-pdf");
    std::filesystem::create_directories(container + "/Documents");
    const std::string file = container + "/Documents/big.pdf";
    auto content = quilltest::numberedPdfPages(pages);
    for (int p = 0; p < pages; ++p) {
        auto& lines = content[static_cast<size_t>(p)].lines;
        for (int l = 0; l < 25; ++l) lines.push_back("Line " + std::to_string(l + 1) + " of a page of running text, set in a base font.");
    }
    if (!quilltest::writePdf(file, content)) return 1;
    const std::string out = container + "/ppm";

    // The drawing process beside the application measured.
    const std::string app = consolebench::application();
    setenv("QUILLMERE_PDF_HELPER", (app.substr(0, app.rfind('/') + 1) + "quillmere-pdf").c_str(), 1);

    std::vector<double> firstOurs, firstPeer, allOurs, allPeer, drawnOurs;
    long appKiB = 0, helperKiB = 0, peerKiB = 0;
    for (int r = 0; r < reps; ++r) {
        const auto o = ours(container, pages);
        const auto one = pdftoppm(file, out, 1, 1);
        const auto all = pdftoppm(file, out, 1, pages);
        const auto drawn = drawingProcess(file, pages);
        if (!o || !one || !all || !drawn) {
            std::fprintf(stderr, "bench_pdf: a run failed\n");
            quilltest::removeTree(container);
            return 1;
        }
        firstOurs.push_back(o->firstPage);
        allOurs.push_back(o->paging);
        firstPeer.push_back(one->first);
        allPeer.push_back(all->first);
        drawnOurs.push_back(*drawn);
        appKiB = std::max(appKiB, o->appKiB);
        helperKiB = std::max(helperKiB, o->helperKiB);
        peerKiB = std::max({peerKiB, one->second, all->second});
        std::fprintf(stderr,
                     "run %d: page 1 %.3f s (pdftoppm %.3f s), paging %.2f s, drawing process alone %.2f s "
                     "(pdftoppm %.2f s)\n",
                     r + 1, o->firstPage, one->first, o->paging, *drawn, all->first);
    }
    std::printf("\nA %d-page PDF, median of %d (seconds)\n\n", pages, reps);
    std::printf("| what | ours s | pdftoppm s | ratio |\n|---|---:|---:|---:|\n");
    std::printf("| tap to page 1 drawn | %.3f | %.3f | %.2f |\n", median(firstOurs), median(firstPeer),
                median(firstOurs) / median(firstPeer));
    std::printf("| paging to page %d (each drawn) | %.2f | %.2f | %.2f |\n", pages, median(allOurs), median(allPeer),
                median(allOurs) / median(allPeer));
    std::printf("| drawing process alone, every page with its text | %.2f | %.2f | %.2f |\n", median(drawnOurs),
                median(allPeer), median(drawnOurs) / median(allPeer));
    std::printf("\npeak memory: application %.1f MB, its drawing process %.1f MB, pdftoppm %.1f MB\n",
                appKiB / 1024.0, helperKiB / 1024.0, peerKiB / 1024.0);
    quilltest::removeTree(container);
    return 0;
}
