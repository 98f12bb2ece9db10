// The photo library's album list beside exiv2 in the same run: 1,000 JPEGs
// of 2000 x 1500 with an EXIF date, every file's size and date read (ours:
// the library's reading of a folder, as the album list does it; the peer:
// `exiv2 -q pr` of the same files in one process). Then the album list as a
// person meets it, for an album of 5 and of 1,000 of those pictures: in a
// console session of the real executable, from the tap on Photo Albums
// (access granted in an earlier session) until the album's row shows,
// beside exiv2 over the same files. Median of three runs.
//
//   bench_photo_library [--app PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ConsoleBench.h"
#include "ImageFixtures.h"
#include "QuillmereChild.h"
#include "media/PhotoAssetReader.h"

namespace {

namespace img = quilltest::images;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr int kRuns = 3;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A photo-like picture with some structure, so that it compresses as one.
std::vector<uint8_t> photo() {
    platform::Bitmap b(2000, 1500);
    for (int y = 0; y < 1500; ++y)
        for (int x = 0; x < 2000; ++x) {
            uint8_t* p = b.row(y) + size_t(x) * 4;
            p[0] = uint8_t(x / 8);
            p[1] = uint8_t(y / 6);
            p[2] = uint8_t((x ^ y) & 0xFF);
            p[3] = 255;
        }
    return img::jpegBytesWithDate(b, "2020:01:02 03:04:05");
}

double runPeer(const std::vector<std::string>& paths) {
    std::vector<std::string> args = {"exiv2", "-q", "pr"};
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "exiv2", &actions, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds from the tap on Photo Albums until the album's row with its count
// shows, in a session of its own.
std::optional<double> albumListShown(const std::string& container, size_t count) {
    quilltest::ConsoleSession session(container);
    if (!session.started() || !session.waitFor("row 1: Photo Albums", 120000)) return std::nullopt;
    const auto start = Clock::now();
    if (!session.step("tap Photo Albums", "Album | " + std::to_string(count), 600000)) return std::nullopt;
    const double shown = std::chrono::duration<double>(Clock::now() - start).count();
    if (session.finish() != 0) return std::nullopt;
    return shown;
}

// A container whose photo library holds one album of the files; access is
// granted in a first session, as a person answers the question once.
std::optional<std::string> albumContainer(const std::vector<std::string>& paths) {
    const std::string root = "/tmp/quill-bench-albums-" + std::to_string(getpid()) + "-" + std::to_string(paths.size());
    std::filesystem::create_directories(root + "/PhotoLibrary/Album");
    for (const auto& path : paths)
        std::filesystem::create_hard_link(path, root + "/PhotoLibrary/Album/" + std::filesystem::path(path).filename().string());
    quilltest::ConsoleSession session(root);
    const bool granted = session.started() && session.waitFor("row 1: Photo Albums", 120000) &&
                         session.step("tap Photo Albums", "Would Like to Access Your Photos", 60000) &&
                         session.step("alert OK", "Album | " + std::to_string(paths.size()), 600000);
    if (session.finish() != 0 || !granted) return std::nullopt;
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--app") consolebench::application() = argv[i + 1];
    const std::string folder = "/tmp/quill-bench-album-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const auto bytes = photo();
    std::vector<std::string> paths;
    PhotoAssetReader::FileList files;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(folder + "/p" + std::to_string(i) + ".jpg");
        img::writeFile(paths.back(), bytes);
        files.emplace_back(paths.back(), "p" + std::to_string(i) + ".jpg");
    }
    // Warm the page cache for both readers alike.
    runPeer(paths);
    std::vector<double> ours, peer;
    size_t read = 0;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        const auto assets = PhotoAssetReader::readAssets(files);
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        read = size_t(std::count_if(assets.begin(), assets.end(), [](const auto& a) { return a != nullptr; }));
        peer.push_back(runPeer(paths));
    }
    std::printf("| what | ours | exiv2 | ratio |\n|---|---:|---:|---:|\n");
    std::printf("| album list read, %d JPEGs of %zu KB (%zu read) | %.3f s | %.3f s | %.2f x |\n", kFiles,
                bytes.size() / 1024, read, median(ours), median(peer), median(ours) / median(peer));
    bool shownAll = true;
    for (const size_t count : {size_t(5), size_t(kFiles)}) {
        const std::vector<std::string> some(paths.begin(), paths.begin() + long(count));
        const auto container = albumContainer(some);
        std::vector<double> shown, exiv;
        for (int run = 0; container && run < kRuns; ++run) {
            if (const auto s = albumListShown(*container, count)) shown.push_back(*s);
            exiv.push_back(runPeer(some));
        }
        if (container) std::filesystem::remove_all(*container);
        if (shown.size() != size_t(kRuns)) {
            shownAll = false;
            std::fprintf(stderr, "bench_photo_library: the album list of %zu pictures did not show\n", count);
            continue;
        }
        std::printf("| album list shown from the tap, %zu JPEGs | %.3f s | %.3f s | %.2f x |\n", count, median(shown),
                    median(exiv), median(shown) / median(exiv));
    }
    std::filesystem::remove_all(folder);
    return read == size_t(kFiles) && median(peer) > 0 && shownAll ? 0 : 1;
}
