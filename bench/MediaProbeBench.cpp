// The media library through the real executable: the time its Songs take to
// read a library of songs (each opened first by the media probe), and the
// peak memory of the application and of its probe for each file of the
// hostile-media table in each place a person meets it (album, Files, Songs).
//
// With --only longtags, a library of songs whose five tags are 64 KiB each:
// the application's peak memory, the longest the console stayed silent while
// the library's groups were read, sorted and shown, and the time to exit.
//
// With --only export, Open In of a movie of the album (by default ten minutes
// of 1280 x 720 H.264 with AAC, some 480 MB, written with the ffmpeg tool; or
// --movie PATH): the time from the tap until the copy is offered, and the
// processor time of the application and its probes, beside `ffmpeg -c copy`
// of the same movie into a QuickTime file (when the tool is there) and, with
// --beside PATH[,PATH...], other builds' quillmere (each with its probe
// beside it), taking turns in one run; the medians of --reps runs and each
// one's time over ffmpeg's. Before each run the disk is flushed; the movie
// stays in the page cache.
//
//   bench_media_probe [--app PATH] [--songs N] [--reps N] [--only library|table|longtags|export]
//                     [--movie PATH] [--beside PATH[,PATH...]]
//
// --app names another build's quillmere (its probe, if it has one, beside
// it). Each library reading is a session of its own on the same container.
#include "ConsoleBench.h"
#include "HostileMedia.h"
#include "ImageFixtures.h"
#include "QuillmereChild.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace img = quilltest::images;
using consolebench::Clock;

const std::string kAccess = "/Library/Preferences/platform.library-access.plist";

// The probe processes of the session's application and their peak memory, kB.
long probePeakKilobytes(pid_t app) {
    long peak = -1;
    for (pid_t child : quilltest::childProcesses(app)) {
        const std::string status = quilltest::readProcFile("/proc/" + std::to_string(child) + "/status");
        if (status.find("Name:\tquillmere-media") == std::string::npos) continue;
        peak = std::max(peak, consolebench::statusKilobytes(child, "VmHWM:"));
    }
    return peak;
}

// Seconds from the access granted until Songs shows the count, and the
// application's peak memory in kB.
std::optional<std::pair<double, long>> libraryRead(const std::string& container, size_t songs) {
    std::filesystem::remove(container + kAccess);
    quilltest::ConsoleSession session(container);
    if (!session.started() || !session.waitFor("row 2: Music Library", 120000) ||
        !session.step("tap Music Library", "Would Like to Access Your Music", 60000))
        return std::nullopt;
    const auto start = Clock::now();
    if (!session.step("alert OK", "row 0: Songs | " + std::to_string(songs), 600000)) return std::nullopt;
    const double read = consolebench::seconds(start);
    const long peak = consolebench::statusKilobytes(session.pid(), "VmHWM:");
    if (session.finish() != 0) return std::nullopt;
    return std::make_pair(read, peak);
}

void library(size_t songs, int reps) {
    const std::string root = "/tmp/quill-bench-songs-" + std::to_string(getpid());
    const std::string folder = root + "/MusicLibrary";
    std::filesystem::create_directories(folder);
    // Twenty songs of three seconds with tags and a cover, each copied so
    // that the library holds `songs` files.
    const auto cover = img::jpegBytes(img::filled(300, 300, img::kBlue));
    std::vector<std::vector<uint8_t>> originals;
    for (int i = 0; i < 20; ++i) {
        const std::string scratch = root + "/scratch.m4a";
        img::writeSong(scratch, 3, {.silent = true},
                       {{{"title", "Song " + std::to_string(i)}, {"artist", "Artist " + std::to_string(i % 5)},
                         {"album", "Album " + std::to_string(i % 7)}},
                        cover});
        originals.push_back(img::readFile(scratch));
        std::filesystem::remove(scratch);
    }
    for (size_t i = 0; i < songs; ++i)
        img::writeFile(folder + "/song " + std::to_string(i) + ".m4a", originals[i % originals.size()]);
    std::vector<double> times;
    long peak = 0;
    for (int rep = 0; rep < reps; ++rep) {
        const auto read = libraryRead(root, songs);
        if (!read) {
            std::printf("library read failed\n");
            return;
        }
        times.push_back(read->first);
        peak = std::max(peak, read->second);
    }
    std::printf("| Songs read, %zu songs (median of %d) | %.3f s | peak %ld MB |\n", songs, reps,
                consolebench::median(times), peak / 1024);
    std::filesystem::remove_all(root);
}

// A tag of 64 KiB that begins with its name and number.
std::string longTag(const char* what, size_t n) {
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%s %04zu: ", what, n);
    std::string tag = prefix;
    tag.resize(64 * 1024, 'x');
    return tag;
}

void longTags(size_t songs) {
    const std::string root = "/tmp/quill-bench-longtags-" + std::to_string(getpid());
    const std::string folder = root + "/MusicLibrary";
    std::filesystem::create_directories(folder);
    const char* kTags[] = {"title", "artist", "album", "genre", "composer"};
    img::SongTags tags;
    for (const char* tag : kTags) tags.tags.emplace_back(tag, longTag(tag, 0));
    img::writeSong(folder + "/song0.m4a", 1, {.silent = true}, tags);
    const auto first = img::readFile(folder + "/song0.m4a");
    for (size_t n = 1; n < songs; ++n) {
        std::string bytes(first.begin(), first.end());
        for (const char* tag : kTags) {
            const std::string from = longTag(tag, 0).substr(0, 16), to = longTag(tag, n).substr(0, 16);
            if (const size_t at = bytes.find(from); at != std::string::npos) bytes.replace(at, to.size(), to);
        }
        img::writeFile(folder + "/song" + std::to_string(n) + ".m4a", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    quilltest::ConsoleSession session(root);
    double silence = 0;
    // Asks for the screen until it shows the text, keeping the longest wait
    // for an answer.
    const auto until = [&](const std::string& text) {
        for (int i = 0; i < 100000; ++i) {
            const auto asked = Clock::now();
            session.send("show");
            if (!session.waitFor("--- screen ---", 600000)) return false;
            silence = std::max(silence, consolebench::seconds(asked));
            if (session.waitFor(text, 50) && session.sinceLastCommand().find("busy") == std::string::npos) return true;
        }
        return false;
    };
    const std::string count = std::to_string(songs);
    const auto start = Clock::now();
    bool shown = session.started() && session.waitFor("row 2: Music Library", 120000) &&
                 session.step("tap Music Library", "Would Like to Access Your Music", 60000);
    session.send("alert OK");
    shown = shown && until("row 5: Composers | " + count);
    const double read = consolebench::seconds(start);
    session.send("tap Albums | " + count);
    shown = shown && until("row 0: album 0000");
    session.send("back");
    shown = shown && until("row 0: Songs | " + count);
    session.send("tap Songs | " + count);
    shown = shown && until("row 0: title 0000");
    const long peak = consolebench::statusKilobytes(session.pid(), "VmHWM:");
    const auto ending = Clock::now();
    const int status = session.finish();
    const double exit = consolebench::seconds(ending);
    std::printf("| %zu songs, five tags of 64 KiB | %s | read %.1f s | peak %ld MB | longest silence %.2f s | exit %.2f s (status %d) |\n",
                songs, shown ? "shown" : "not shown", read, peak / 1024, silence, exit, status);
    std::filesystem::remove_all(root);
}

struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
};

// One session in a fresh container holding the file in the place; the
// application's and the probe's peak memory in MB (-1: no probe) and what
// the place showed.
void measure(const Row& row, const std::string& place) {
    const std::string root = "/tmp/quill-bench-hostile-" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    std::string name = row.name;
    const std::string stem = name.substr(0, name.rfind('.'));
    std::string folder = root + "/Documents";
    if (place == "album") {
        folder = root + "/PhotoLibrary/Clips";
        name = stem + ".mov";
    } else if (place == "Songs") {
        folder = root + "/MusicLibrary";
    }
    std::filesystem::create_directories(folder);
    img::writeFile(folder + "/" + name, row.bytes);
    quilltest::ConsoleSession session(root);
    bool shown = session.started() && session.waitFor("row 3: Files", 120000);
    std::string verdict;
    constexpr int kWait = 600000;
    if (shown && place == "album") {
        shown = session.step("tap Photo Albums", "Would Like to Access Your Photos", kWait) &&
                session.step("alert OK", "title: Photo Albums", kWait) && session.step("wait 1", "---", kWait);
        session.send("show");
        shown = shown && session.waitFor("---", kWait);
        verdict = session.sinceLastCommand().find("Clips | 1") != std::string::npos ? "listed" : "left out";
    } else if (shown && place == "Files") {
        shown = session.step("tap Files", ": " + name + " | ", kWait);
        const std::string list = session.sinceLastCommand();
        const size_t at = list.find(": " + name + " | ");
        const size_t at_row = list.rfind("row ", at);
        shown = shown && at_row != std::string::npos &&
                session.step(list.substr(at_row, at - at_row), "title: " + name, kWait) &&
                session.step("tap (media_play_control_play_iphone_p)", "--- screen ---", kWait);
        for (int i = 0; shown && i < 600; ++i) {
            session.send("show");
            if (!session.waitFor("---", kWait)) break;
            const std::string screen = session.sinceLastCommand();
            if (screen.find(" playing: ") != std::string::npos) {
                verdict = "plays";
                break;
            }
            if (screen.find(" (disabled)\n") != std::string::npos) {
                verdict = "cannot be read";
                break;
            }
            session.step("wait 0.5", "---", kWait);
        }
    } else if (shown) {
        shown = session.step("tap Music Library", "Would Like to Access Your Music", kWait) &&
                session.step("alert OK", "row 0: Songs | ", kWait);
        verdict = session.sinceLastCommand().find("row 0: Songs | 1") != std::string::npos ? "listed" : "left out";
    }
    const long app = consolebench::statusKilobytes(session.pid(), "VmHWM:") / 1024;
    const long probe = probePeakKilobytes(session.pid());
    session.finish();
    std::printf("| %s | %zu KB | %s | %ld MB | %s | %s |\n", row.name, row.bytes.size() / 1024, place.c_str(), app,
                probe < 0 ? "-" : (std::to_string(probe / 1024) + " MB").c_str(), shown ? verdict.c_str() : "no answer");
    std::fflush(stdout);
    std::filesystem::remove_all(root);
}

void table() {
    const std::string scratch = "/tmp/quill-bench-claims-" + std::to_string(getpid()) + ".mp4";
    img::writeVideo(scratch, 1, 32, 24);
    std::vector<Row> rows;
    rows.push_back({"claims.mp4", img::withClaimedSamples(img::readFile(scratch), 60'000'000)});
    std::filesystem::remove(scratch);
    rows.push_back({"edits.m4a", img::editListSong()});
    rows.push_back({"chunks.mov", img::pcmChunksMovie(true)});
    rows.push_back({"bare-chunks.mov", img::pcmChunksMovie(false)});
    rows.push_back({"reference.m4a", img::tablesInTrackReference()});
    rows.push_back({"fragments.mp4", img::manyTracksAndFragments()});
    rows.push_back({"packets.caf", img::cafPackets(30'000'000)});
    rows.push_back({"packets85.caf", img::cafPackets(85'000'000)});
    rows.push_back({"camera.mov", img::pcmMovieBytes(60, true)});
    std::printf("| file | size | place | application peak | probe peak | shown as |\n|---|---:|---|---:|---:|---|\n");
    for (const auto& row : rows)
        for (const char* place : {"album", "Files", "Songs"}) measure(row, place);
}

// The processor seconds of the process and of its probes.
double processorSeconds(pid_t app) {
    auto of = [](pid_t pid) {
        const std::string stat = quilltest::readProcFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t name = stat.rfind(')');
        if (name == std::string::npos) return 0.0;
        std::istringstream fields(stat.substr(name + 2));
        std::string field;
        double ticks = 0;
        // The state is the third field; user and system time the 14th and 15th.
        for (int at = 3; at <= 15 && fields >> field; ++at)
            if (at == 14 || at == 15) ticks += std::strtod(field.c_str(), nullptr);
        return ticks / double(::sysconf(_SC_CLK_TCK));
    };
    double seconds = of(app);
    for (pid_t child : quilltest::childProcesses(app)) seconds += of(child);
    return seconds;
}

// Runs the command; its exit status (-1 when it could not run).
int run(const std::vector<std::string>& command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool hasFfmpeg() { return run({"sh", "-c", "command -v ffmpeg > /dev/null"}) == 0; }

// Open In of the album's only movie in a fresh container holding a link to
// it: the seconds from the tap until the copy is offered, and the processor
// seconds the application and its probes spent meanwhile; none when the
// session did not get there.
std::optional<std::pair<double, double>> openIn(const std::string& app, const std::string& movie) {
    const std::string root = "/tmp/quill-bench-export-" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "/PhotoLibrary/Clips");
    std::filesystem::create_hard_link(movie, root + "/PhotoLibrary/Clips/movie.mov");
    consolebench::application() = app;
    ::setenv("QUILLMERE_MEDIA_PROBE", (app.substr(0, app.rfind('/') + 1) + "quillmere-media").c_str(), 1);
    ::setenv("QUILLMERE_OPEN_IN_APPS", "Viewer:mov", 1);
    quilltest::ConsoleSession session(root);
    constexpr int kWait = 600000;
    bool shown = session.started() && session.waitFor("row 1: Photo Albums", kWait) &&
                 session.step("tap Photo Albums", "Would Like to Access Your Photos", kWait) &&
                 session.step("alert OK", "Clips | 1", kWait) && session.step("tap Clips | 1", "tile 0:", kWait) &&
                 session.step("tile 0", "label: Open In", kWait);
    ::sync();
    const double cpuBefore = processorSeconds(session.pid());
    const auto start = Clock::now();
    shown = shown && session.step("tap Open In", "alert button: Viewer", kWait);
    const double took = consolebench::seconds(start);
    const double cpu = processorSeconds(session.pid()) - cpuBefore;
    session.finish();
    std::filesystem::remove_all(root);
    if (!shown) return std::nullopt;
    return std::make_pair(took, cpu);
}

// ffmpeg's copy of the movie's streams into a QuickTime file: its seconds
// and processor seconds.
std::optional<std::pair<double, double>> ffmpegCopy(const std::string& movie) {
    const std::string output = "/tmp/quill-bench-export-peer-" + std::to_string(getpid()) + ".mov";
    std::filesystem::remove(output);
    ::sync();
    rusage before{}, after{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    const auto start = Clock::now();
    const int status = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", movie, "-c", "copy", "-f", "mov", output});
    const double took = consolebench::seconds(start);
    ::getrusage(RUSAGE_CHILDREN, &after);
    std::filesystem::remove(output);
    if (status != 0) return std::nullopt;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
    return std::make_pair(took, cpu);
}

void exportRow(std::string movie, const std::string& beside, int reps) {
    const bool peer = hasFfmpeg();
    if (movie.empty()) {
        if (!peer) {
            std::printf("export: no ffmpeg to write the movie with; give one with --movie PATH\n");
            return;
        }
        movie = "/tmp/quill-bench-export-movie-" + std::to_string(getpid()) + ".mov";
        const int written = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000", "-t", "600", "-c:v", "libx264", "-preset",
                                 "ultrafast", "-b:v", "6200k", "-maxrate", "6200k", "-bufsize", "12M", "-g", "60",
                                 "-c:a", "aac", "-b:a", "128k", movie});
        if (written != 0) {
            std::printf("export: the movie could not be written\n");
            return;
        }
    }
    // Each build's quillmere (ours first), then the peer; an empty path is
    // the peer.
    struct Runs {
        std::string app;
        std::vector<double> seconds, cpu;
    };
    std::vector<Runs> rows{{consolebench::application(), {}, {}}};
    for (size_t at = 0; at < beside.size();) {
        const size_t comma = std::min(beside.find(',', at), beside.size());
        rows.push_back({beside.substr(at, comma - at), {}, {}});
        at = comma + 1;
    }
    if (peer) rows.push_back({std::string(), {}, {}});
    const std::string ours = consolebench::application();
    for (int rep = 0; rep < reps; ++rep) {
        for (auto& row : rows) {
            const auto measured = row.app.empty() ? ffmpegCopy(movie) : openIn(row.app, movie);
            if (!measured) {
                std::printf("export: %s failed\n", row.app.empty() ? "ffmpeg" : row.app.c_str());
                return;
            }
            row.seconds.push_back(measured->first);
            row.cpu.push_back(measured->second);
        }
    }
    consolebench::application() = ours;
    const double peerTime = peer ? consolebench::median(rows.back().seconds) : 0.0;
    std::printf("| export of %s (%.0f MB), median of %d | time (fastest-slowest) | processor time | over ffmpeg |\n"
                "|---|---:|---:|---:|\n",
                movie.c_str(), double(std::filesystem::file_size(movie)) / 1e6, reps);
    for (const auto& row : rows) {
        const double median = consolebench::median(row.seconds);
        std::printf("| %s | %.3f s (%.3f-%.3f) | %.3f s | %s |\n",
                    row.app.empty() ? "ffmpeg -c copy" : ("Open In, " + row.app).c_str(), median,
                    *std::min_element(row.seconds.begin(), row.seconds.end()),
                    *std::max_element(row.seconds.begin(), row.seconds.end()), consolebench::median(row.cpu),
                    peerTime > 0 ? std::to_string(median / peerTime).substr(0, 4).c_str() : "-");
    }
}

}  // namespace

int main(int argc, char** argv) {
    size_t songs = 2000;
    int reps = 3;
    std::string only, movie, beside;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--movie") movie = argv[i + 1];
        if (flag == "--beside") beside = argv[i + 1];
        if (flag == "--app") consolebench::application() = argv[i + 1];
        if (flag == "--songs") songs = std::strtoul(argv[i + 1], nullptr, 10);
        if (flag == "--reps") reps = std::atoi(argv[i + 1]);
        if (flag == "--only") only = argv[i + 1];
    }
    // The probe beside the application measured.
    const std::string app = consolebench::application();
    ::setenv("QUILLMERE_MEDIA_PROBE", (app.substr(0, app.rfind('/') + 1) + "quillmere-media").c_str(), 1);
    ::setenv("QUILLMERE_PDF_HELPER", (app.substr(0, app.rfind('/') + 1) + "quillmere-pdf").c_str(), 1);
    if (only.empty() || only == "library") library(songs, reps);
    if (only.empty() || only == "table") table();
    if (only.empty() || only == "longtags") longTags(songs);
    if (only.empty() || only == "export") exportRow(movie, beside, reps);
    return 0;
}
