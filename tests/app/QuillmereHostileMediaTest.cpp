// Console sessions of the real executable with songs and videos made to
// cost: files of a few kilobytes whose tables make the media library build
// gigabytes of index, covers of a hundred million pixels, a file that never
// answers. Each is met as a person meets it (the photo album, Files,
// the music library) while the session keeps watch on the application's
// peak memory, how long the screen takes to answer, and how soon it ends.
#include "HostileConsoleTest.h"
#include "HostileMedia.h"
#include "ImageFixtures.h"
#include "OnePictureMovie.h"
#include "SanitizerBuild.h"
#include "ScopedEnvironment.h"
#include "TestEnvironment.h"
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using quilltest::ConsoleSession;
namespace images = quilltest::images;

class QuillmereHostileMedia : public quilltest::HostileConsoleTest {
protected:
    // Sends the command and waits for the text; the wait counts as an answer.
    bool answers(ConsoleSession& session, const std::string& line, const std::string& text) {
        const auto asked = Clock::now();
        const bool shown = session.step(line, text, 120000);
        longestAnswer_ = std::max(longestAnswer_, Clock::now() - asked);
        return shown;
    }
    // Songs of a second in the music library, each with the cover.
    void putSongsWithCover(const std::vector<uint8_t>& cover, const std::vector<std::string>& titles) {
        const std::string library = containerRoot() + "/MusicLibrary";
        std::filesystem::create_directories(library);
        for (const auto& title : titles)
            images::writeSong(library + "/" + title + ".mp3", 1, {.codec = images::SongCodec::mp3, .silent = true},
                              {{{"title", title}}, cover});
    }
    // Opens Songs in a new session on that many songs, up to the row shown.
    bool opensSongs(ConsoleSession& session, size_t songs, const std::string& row) {
        const std::string count = std::to_string(songs);
        return session.started() && session.waitFor("row 2: Music Library") &&
               session.step("tap Music Library", "Would Like to Access Your Music") &&
               answers(session, "alert OK", "row 0: Songs | " + count) &&
               answers(session, "tap Songs | " + count, row);
    }
    void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        images::writeFile(path, bytes);
    }
};

// The table of files whose few bytes make the media library build gigabytes
// of index, each written by a fixture, and the ordinary movie beside them: a
// minute of QuickTime PCM sound with a small picture track, as cameras and
// recorders write it. Each place a person meets them (the album, Files,
// Songs) shows the hostile ones as files that cannot be read and opens and
// plays the ordinary one, with the application, and the media probe that
// opens each file first, under their bounds.
struct MediaRow {
    const char* name;  // with the extension its kind has
    std::vector<uint8_t> (*bytes)();
};
std::vector<uint8_t> claimsSamples() {
    const std::string scratch = std::filesystem::temp_directory_path() / ("claims-" + std::to_string(getpid()) + ".mp4");
    images::writeVideo(scratch, 1, 32, 24);
    auto bytes = images::withClaimedSamples(images::readFile(scratch), 60'000'000);
    std::filesystem::remove(scratch);
    return bytes;
}
const MediaRow kHostileRows[] = {
    {"claims.mp4", claimsSamples},
    {"edits.m4a", images::editListSong},
    {"chunks.mov", [] { return images::pcmChunksMovie(true); }},
    {"bare-chunks.mov", [] { return images::pcmChunksMovie(false); }},
    {"reference.m4a", images::tablesInTrackReference},
    {"fragments.mp4", images::manyTracksAndFragments},
    {"packets.caf", [] { return images::cafPackets(30'000'000); }},
};

class QuillmereHostileMediaTable : public QuillmereHostileMedia {
protected:
    // Every hostile file into the folder, under its own name or, for the
    // album (which reads movies), as a movie: the library tells a file by
    // its bytes, not its name.
    void putHostile(const std::string& folder, bool asMovies) {
        for (const auto& row : kHostileRows) {
            std::string name = row.name;
            if (asMovies) name = name.substr(0, name.rfind('.')) + ".mov";
            put(folder + "/" + name, row.bytes());
        }
    }
    // The application's peak within the limit, and each media probe it has
    // running under a bound of its address space that it stayed within.
    void expectBoundedWithProbes(ConsoleSession& session) {
        int probes = 0;
        for (pid_t child : quilltest::childProcesses(session.pid())) {
            const std::string status = quilltest::readProcFile("/proc/" + std::to_string(child) + "/status");
            if (status.find("Name:\tquillmere-media") == std::string::npos) continue;
            ++probes;
            std::istringstream limits(quilltest::readProcFile("/proc/" + std::to_string(child) + "/limits"));
            uint64_t bound = 0;
            for (std::string line; std::getline(limits, line);)
                if (line.rfind("Max address space", 0) == 0) bound = std::strtoull(line.c_str() + 26, nullptr, 10);
            const size_t at = status.find("VmPeak:");
            const uint64_t peak = at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 7, nullptr, 10) * 1024;
            EXPECT_GT(bound, 0u) << "the probe's address space is not bounded";
            EXPECT_LE(peak, bound);
            RecordProperty("probe_peak_mb", std::to_string(peak / (1024 * 1024)));
        }
        EXPECT_GT(probes, 0);
        const uint64_t peak = session.peakMemoryBytes();
        finish(session);
        expectBounded(peak);
    }
};

TEST_F(QuillmereHostileMediaTable, InTheAlbumOnlyTheOrdinaryMovieCounts) {
    const std::string album = containerRoot() + "/PhotoLibrary/Clips";
    putHostile(album, true);
    put(album + "/camera.mov", images::pcmMovieBytes(60, true));
    put(album + "/a.png", images::pngBytes(images::filled(16, 12, images::kRed)));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(answers(session, "alert OK", "--- screen ---")) << session.output();
    ASSERT_TRUE(showsWithin(session, "Clips | 2")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("Videos | 1"), std::string::npos) << session.output();
    expectBoundedWithProbes(session);
}

TEST_F(QuillmereHostileMediaTable, InFilesOnlyTheOrdinaryMoviePlays) {
    putHostile(documents(), false);
    put(documents() + "/camera.mov", images::pcmMovieBytes(60, true));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(answers(session, "tap Files", ": camera.mov | ")) << session.output();
    const std::string list = lastScreen(session.sinceLastCommand());
    auto open = [&](const std::string& name) {
        const size_t at = list.find(": " + name + " | ");
        const size_t row = list.rfind("row ", at);
        if (row == std::string::npos || !answers(session, list.substr(row, at - row), "title: " + name)) return false;
        // The tap's own screen is printed once the player has read the file
        // (the probe may take seconds over a hostile one, on a worker): the
        // screen's answers are those to the "show" that follow.
        return session.step("tap (media_play_control_play_iphone_p)", "--- screen ---", 120000);
    };
    for (const auto& row : kHostileRows) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        const size_t at = list.find(": " + name + " | ");
        const size_t line = list.rfind("row ", at);
        ASSERT_NE(line, std::string::npos) << list;
        ASSERT_TRUE(answers(session, list.substr(line, at - line), "title: " + name)) << session.output();
        // Once the player has read the file (or given up) it says so in an
        // alert; the play button's tap reads it again and says so again.
        // The file does not read, so it stays stopped with its slider
        // disabled.
        for (int tap = 0; tap < 2; ++tap) {
            if (tap) {
                ASSERT_TRUE(answers(session, "tap (media_play_control_play_iphone_p)", "--- screen ---"));
            }
            ASSERT_TRUE(showsWithin(session, "alert: Cannot Play")) << session.output();
            EXPECT_NE(lastScreen(session.sinceLastCommand()).find("message: \"" + name + "\" cannot be played: "),
                      std::string::npos)
                << session.output();
            ASSERT_TRUE(answers(session, "alert OK", "--- screen ---")) << session.output();
        }
        ASSERT_TRUE(showsWithin(session, " (disabled)\n")) << session.output();
        EXPECT_NE(lastScreen(session.sinceLastCommand()).find(" stopped: " + name), std::string::npos)
            << session.output();
        ASSERT_TRUE(answers(session, "back", "title: Files")) << session.output();
    }
    ASSERT_TRUE(open("camera.mov")) << session.output();
    ASSERT_TRUE(showsWithin(session, "label: Video playing: camera.mov")) << session.output();
    expectBoundedWithProbes(session);
}

TEST_F(QuillmereHostileMediaTable, InSongsOnlyTheOrdinaryRecordingIsListedAndPlays) {
    const std::string library = containerRoot() + "/MusicLibrary";
    putHostile(library, false);
    put(library + "/recording.mov", images::pcmMovieBytes(60, false));

    // The library reads its folder on a worker: the screen answers while
    // the probe refuses file after file.
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started() && session.waitFor("row 2: Music Library")) << session.output();
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(answers(session, "alert OK", "--- screen ---")) << session.output();
    ASSERT_TRUE(showsWithin(session, "row 0: Songs | 1")) << session.output();
    ASSERT_TRUE(answers(session, "tap Songs | 1", "row 0: recording | ")) << session.output();
    ASSERT_TRUE(answers(session, "row 0", "title: Songs")) << session.output();
    ASSERT_TRUE(showsWithin(session, "row 0: recording |  0:01 |  1:00")) << session.output();
    expectBoundedWithProbes(session);
}

// Three 1-second songs whose covers are progressive JPEGs of 10000 x 10000
// and many scans, some 100 KB: the song list shows them without decoding a
// cover.
TEST_F(QuillmereHostileMedia, SongsWithCoversOfAHundredMillionPixelsNeitherHoldTheScreenNorTheMemory) {
    putSongsWithCover(images::manyScanJpegBytes(10000, 10000, 90), {"One", "Two", "Three"});
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(opensSongs(session, 3, "row 2: Two")) << session.output();
    ASSERT_TRUE(answers(session, "row 0", "title: Songs")) << session.output();
    ASSERT_TRUE(showsWithin(session, "row 2: Two")) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

// Ten songs whose covers are within the pixel bound (4096 x 4096) but slow
// to decode (progressive, many scans): the covers are decoded on workers,
// once each, so neither the opening of the list nor its redraws (a tap on a
// row, each screen asked for) wait for them.
TEST_F(QuillmereHostileMedia, SongsWithSlowCoversWithinTheBoundDoNotHoldTheScreen) {
    std::vector<std::string> titles;
    for (char letter = 'A'; letter <= 'J'; ++letter) titles.push_back(std::string("Song ") + letter);
    putSongsWithCover(images::manyScanJpegBytes(4096, 4096, 90), titles);
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(opensSongs(session, titles.size(), "row 9: Song J")) << session.output();
    for (const char* row : {"row 0", "row 1", "row 2"}) {
        ASSERT_TRUE(answers(session, row, "title: Songs")) << session.output();
        ASSERT_TRUE(showsWithin(session, "row 9: Song J")) << session.output();
    }
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

// A file that never answers: the test holds a write lease on it, so the
// application's opening of it waits (until the lease goes, or the system's
// lease-break time, 45 s, has passed). The system tells the holder of the
// attempt with SIGIO, kept blocked here and taken with sigtimedwait.
class HeldFile {
public:
    explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGIO);
        pthread_sigmask(SIG_BLOCK, &signals_, &before_);
        held_ = fd_ >= 0 && fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    }
    ~HeldFile() {
        release();
        // A signal of the break that came after the last wait is taken here.
        const timespec none{0, 0};
        while (sigtimedwait(&signals_, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    bool held() const { return held_ && fcntl(fd_, F_GETLEASE) == F_WRLCK; }
    // Whether an opening still waits on the lease: the system lists the
    // lease as breaking (its holder this process) until the opening goes on.
    static bool anOpeningWaits() {
        std::istringstream locks(quilltest::readProcFile("/proc/locks"));
        const std::string holder = " " + std::to_string(getpid()) + " ";
        for (std::string line; std::getline(locks, line);)
            if (line.find("LEASE  BREAKING") != std::string::npos && line.find(holder) != std::string::npos) return true;
        return false;
    }
    // Waits until another process tries to open the file.
    bool waitForAnOpening() {
        const timespec within{60, 0};
        return sigtimedwait(&signals_, nullptr, &within) == SIGIO;
    }
    void release() {
        if (fd_ < 0) return;
        fcntl(fd_, F_SETLEASE, F_UNLCK);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
    sigset_t signals_{}, before_{};
};

// The album's video never answers. The screen answers while the read waits,
// the album list comes without the video once its read's deadline has passed
// (the read still waiting), and the end of the input ends the application
// without waiting for the read.
TEST_F(QuillmereHostileMedia, AnAlbumFileThatNeverAnswersNeitherHoldsTheScreenNorTheEnd) {
    const std::string album = containerRoot() + "/PhotoLibrary/Clips";
    std::filesystem::create_directories(album);
    images::writeVideo(album + "/slow.mp4", 1, 32, 24);
    put(album + "/a.png", images::pngBytes(images::filled(16, 12, images::kRed)));
    HeldFile slow(album + "/slow.mp4");
    ASSERT_TRUE(slow.held());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(answers(session, "alert OK", "title: Photo Albums")) << session.output();
    ASSERT_TRUE(slow.waitForAnOpening());
    ASSERT_TRUE(answers(session, "show", "title: Photo Albums")) << session.output();
    EXPECT_TRUE(HeldFile::anOpeningWaits());
    ASSERT_TRUE(showsWithin(session, "Clips | 1")) << session.output();
    EXPECT_TRUE(HeldFile::anOpeningWaits());
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

// Photo Albums opened ten times while four videos never answer. Where the
// library's opening of a file waits on its lease, the first opening leaves
// their readers behind once the deadline has passed and the later ones do
// not read them again, so the album list comes at once and the
// application's threads stay within a fixed bound (each opening added four
// stuck readers, and waited for their deadline). An opening that does not
// wait leaves the videos out at once.
TEST_F(QuillmereHostileMedia, ReopeningPhotoAlbumsOverFilesThatNeverAnswerKeepsTheThreadsBounded) {
    const std::string library = containerRoot() + "/PhotoLibrary";
    // Enough pictures for four readers; they come first in the library.
    for (int n = 0; n < 20; ++n)
        put(library + "/p" + std::to_string(n) + ".png", images::pngBytes(images::filled(16, 12, images::kRed)));
    std::filesystem::create_directories(library + "/Clips");
    std::vector<std::unique_ptr<HeldFile>> held;
    for (int n = 0; n < 4; ++n) {
        const std::string video = library + "/Clips/held" + std::to_string(n) + ".mp4";
        images::writeVideo(video, 1, 32, 24);
        held.push_back(std::make_unique<HeldFile>(video));
        ASSERT_TRUE(held.back()->held());
    }

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    // The library's readers (eight at most for the process, reading or left
    // behind), a scan's watcher and a worker of the albums' posters. A
    // thread that ended is counted until the system has taken it back, so
    // the count is awaited.
    const size_t bound = session.threadCount() + 10;
    const auto threadsWithinBound = [&] {
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(30);) {
            if (session.threadCount() <= bound) return true;
            session.send("wait 0.05");
            session.waitFor("--- screen ---", 500);
        }
        return false;
    };
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(answers(session, "alert OK", "title: Photo Albums")) << session.output();
    ASSERT_TRUE(showsWithin(session, "row 0: Saved Photos | 20")) << session.output();
    EXPECT_TRUE(threadsWithinBound()) << session.threadCount() << " threads, " << bound << " at most";
    for (int opening = 2; opening <= 10; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        ASSERT_TRUE(session.step("back", "row 1: Photo Albums")) << session.output();
        // A new list, filled once the library has been read again.
        ASSERT_TRUE(answers(session, "tap Photo Albums", "title: Photo Albums")) << session.output();
        ASSERT_TRUE(showsWithin(session, "row 0: Saved Photos | 20")) << session.output();
        ASSERT_TRUE(threadsWithinBound()) << session.threadCount() << " threads, " << bound << " at most";
    }
    // The first opening's readers still wait on the videos.
    EXPECT_TRUE(HeldFile::anOpeningWaits());
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

}  // namespace

// Songs and movies that the media probe admits are parsed there only: the
// application takes their tracks and packets from the probe and never opens
// a container itself. What a person meets is unchanged; what the attacks
// below cost is bounded by the probe, not paid again by the application.
class QuillmereProbeParsesAlone : public QuillmereHostileMedia {
public:
    // A movie whose tables claim that many samples of one byte each.
    static std::vector<uint8_t> claimingMovie(uint32_t samples) {
        const std::string scratch =
            std::filesystem::temp_directory_path() / ("claiming-" + std::to_string(getpid()) + ".mp4");
        images::writeVideo(scratch, 1, 32, 24);
        auto bytes = images::withClaimedSamples(images::readFile(scratch), samples);
        std::filesystem::remove(scratch);
        return bytes;
    }
    // The same, each picture as large as its first: the library still sizes
    // its pictures, so the album lists it and its first picture draws.
    static std::vector<uint8_t> claimingListedMovie(uint32_t samples) {
        const std::string scratch =
            std::filesystem::temp_directory_path() / ("listed-" + std::to_string(getpid()) + ".mp4");
        images::writeVideo(scratch, 1, 32, 24);
        const auto written = images::readFile(scratch);
        std::filesystem::remove(scratch);
        auto movie = images::withClaimedSamples(written, samples);
        // The size table: size, type, version and flags, one size for all,
        // the count, then (as written) each picture's size.
        const auto at = std::search(written.begin(), written.end(), std::begin("stsz"), std::end("stsz") - 1);
        const size_t stsz = size_t(at - written.begin()) - 4;
        std::copy_n(written.begin() + long(stsz + 20), 4, movie.begin() + long(stsz + 12));
        return movie;
    }

    // Opens Photo Albums, allows the access and waits for the album's row.
    bool opensPhotoAlbums(ConsoleSession& session, const std::string& row) {
        if (!session.waitFor("row 1: Photo Albums") ||
            !session.step("tap Photo Albums", "Would Like to Access Your Photos") ||
            !answers(session, "alert OK", "--- screen ---"))
            return false;
        // A movie the library could not read within its time (a loaded
        // machine) is left out of that reading only: the list is opened again
        // until it names them all, the probe's kept answers making each
        // reading shorter.
        for (int reading = 0; reading < 12; ++reading) {
            if (showsWithin(session, row, std::chrono::seconds(20))) return true;
            if (!session.step("back", "row 1: Photo Albums") ||
                !answers(session, "tap Photo Albums", "title: Photo Albums"))
                return false;
        }
        return false;
    }
    // The application's peak and the tree's within their limits, then the end.
    void expectBoundedTree(ConsoleSession& session, TreeWatch& tree) {
        const uint64_t peak = session.peakMemoryBytes();
        const uint64_t treePeak = tree.stopped();
        RecordProperty("peak_mb", std::to_string(peak / (1024 * 1024)));
        RecordProperty("tree_peak_mb", std::to_string(treePeak / (1024 * 1024)));
        EXPECT_GT(peak, 0u);
        EXPECT_LT(peak, quilltest::kPeakMemoryLimit) << peak / (1024 * 1024) << " MB";
        EXPECT_LT(treePeak, kTreeLimit) << treePeak / (1024 * 1024) << " MB";
        finish(session);
    }
};

// Eight movies of 2.2 million samples each, within the probe's bound:
// the album lists them, its grid draws their first pictures (eight at once,
// two sizes each) and the browser opens on the ordinary movie; the
// application's own memory stays that of a small album, and the process
// tree's that of a few probes at work.
TEST_F(QuillmereProbeParsesAlone, ManyAdmittedLargeTableMoviesInTheAlbumCostTheApplicationNothing) {
    const std::string album = containerRoot() + "/PhotoLibrary/Clips";
    const auto movie = claimingListedMovie(2'200'000);
    for (int n = 0; n < 8; ++n) put(album + "/clip" + std::to_string(n) + ".mov", movie);
    put(album + "/camera.mov", images::pcmMovieBytes(60, true));
    // The ordinary movie is the newest: the grid shows it first.
    std::filesystem::last_write_time(album + "/camera.mov",
                                     std::filesystem::last_write_time(album + "/clip0.mov") + std::chrono::minutes(1));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    TreeWatch tree(session.pid());
    ASSERT_TRUE(opensPhotoAlbums(session, "Clips | 9")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("Videos | 9"), std::string::npos) << session.output();
    ASSERT_TRUE(answers(session, "tap Clips | 9", "tile 8:")) << session.output();
    // The browser prints once it shows the movie's first picture, asked for
    // after every tile's.
    EXPECT_TRUE(session.step("tile 0", "label: Open In", 120000)) << session.output();
    expectBoundedTree(session, tree);
}

// A movie rewritten in place (same inode, same size) between the probe's
// reading and the application's use, by a stand-in of the probe that does so
// as soon as the real one has answered: the tables the application would
// meet claim thirty million samples. The probe parses them within its bound
// and refuses the movie; the application never parses them.
TEST_F(QuillmereProbeParsesAlone, AMovieRewrittenAfterTheProbesReadingIsNeverParsedByTheApplication) {
    const std::string album = containerRoot() + "/PhotoLibrary/Clips";
    put(album + "/clip.mov", claimingMovie(1'000'000));
    put(album + "/a.png", images::pngBytes(images::filled(16, 12, images::kRed)));
    const std::string hostile = containerRoot() + "/hostile.mov";
    put(hostile, claimingMovie(30'000'000));
    ASSERT_EQ(std::filesystem::file_size(hostile), std::filesystem::file_size(album + "/clip.mov"));
    std::error_code error;
    const auto standIn = std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "quill_rewriting_probe";
    quilltest::ScopedEnvironment environment({{"QUILLMERE_MEDIA_PROBE", standIn.string()},
                                              {"QUILL_REAL_MEDIA_PROBE", quilltest::mediaProbePath()},
                                              {"QUILL_REWRITE_WITH", hostile}});

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    TreeWatch tree(session.pid());
    ASSERT_TRUE(opensPhotoAlbums(session, "Clips | ")) << session.output();
    // The movie was rewritten: the probe saw its first form only.
    EXPECT_EQ(images::readFile(album + "/clip.mov"), images::readFile(hostile));
    // Refused by the probe, the movie is not in the album.
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("Clips | 1"), std::string::npos) << session.output();
    ASSERT_TRUE(answers(session, "tap Clips | 1", "tile 0: a.png")) << session.output();
    expectBoundedTree(session, tree);
}


// Movies that the probe admits but whose packets cost what takes them after
// it (the muxer an export writes into, the decoder of a thumbnail), each met
// in every place a person meets a movie: the album list (its poster), the
// Files list (its thumbnails), the movie opened in Files, the album's export
// for an upload through the picker to an FTP server, and Open In from the
// album. In each the application stays under 600 MB and the process tree
// under 1,200 MB. The movie whose pictures a muxer interleaving by time
// would hold all at once is not exported, and the person is told; the
// others' exports are offered, and their uploads land.
namespace {

enum class Place { albumList, filesThumbnails, openedInFiles, albumUpload, openIn };

struct CostlyMovie {
    const char* name;  // in the test's name
    bool exports;      // whether its export ends in a file
    void (*write)(const std::string& path);
};

// The side of the one-picture movie: the application under the checkers
// spends many times as long on each pixel, so the sanitizer build takes a
// picture of 3000 a side, still past every size a thumbnail or a page is
// shown at; the release-like build proves the bound at full size.
uint16_t onePictureSide() { return quilltest::sanitizerBuild(quilltest::quillmereBinary()) ? 3000 : 10000; }

const CostlyMovie kCostlyMovies[] = {
    {"interleaving", false, [](const std::string& path) { images::writeInterleavingMovie(path, 200'000); }},
    {"onePicture", true,
     [](const std::string& path) {
         const uint16_t side = onePictureSide();
         images::writeFile(path, images::jpegFramesMovie(side, side, {{images::manyScanJpegBytes(side, side, 0), 300}}));
     }},
    {"largeTable", true,
     [](const std::string& path) { images::writeFile(path, QuillmereProbeParsesAlone::claimingListedMovie(2'200'000)); }},
};

const char* placeName(Place place) {
    switch (place) {
        case Place::albumList: return "AlbumList";
        case Place::filesThumbnails: return "FilesThumbnails";
        case Place::openedInFiles: return "OpenedInFiles";
        case Place::albumUpload: return "AlbumUpload";
        case Place::openIn: return "OpenIn";
    }
    return "";
}

// The processor time the process has used, in clock ticks.
uint64_t processorTicks(pid_t pid) {
    const std::string stat = quilltest::readProcFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return 0;
    std::istringstream fields(stat.substr(name + 2));
    std::string field;
    uint64_t user = 0, system = 0;
    // The state is the third field; user and system time the 14th and 15th.
    for (int at = 3; at <= 15 && fields >> field; ++at) {
        if (at == 14) user = std::strtoull(field.c_str(), nullptr, 10);
        if (at == 15) system = std::strtoull(field.c_str(), nullptr, 10);
    }
    return user + system;
}

}  // namespace

class QuillmereCostlyMovies : public QuillmereProbeParsesAlone,
                              public testing::WithParamInterface<std::tuple<size_t, Place>> {
protected:
    const CostlyMovie& movie() const { return kCostlyMovies[std::get<0>(GetParam())]; }
    std::string album() const { return containerRoot() + "/PhotoLibrary/Clips"; }
    // The movie under these names in the folder.
    void putMovie(const std::string& folder, const std::vector<std::string>& names) {
        std::filesystem::create_directories(folder);
        for (const auto& name : names) movie().write(folder + "/" + name);
    }
    // Waits until the application's work of its own has ended (its
    // processor time still for a second): a thumbnail or a poster is
    // decoded on a worker, and nothing on the screen says when it is done.
    static bool settles(ConsoleSession& session) {
        int still = 0;
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::minutes(3);) {
            const uint64_t before = processorTicks(session.pid());
            session.waitFor("\x01", 250);
            still = processorTicks(session.pid()) - before <= 1 ? still + 1 : 0;
            if (still >= 4) return true;
        }
        return false;
    }
    // The movie in the album, and an older picture after it.
    void putAlbum() {
        putMovie(album(), {"clip.mov"});
        put(album() + "/a.png", images::pngBytes(images::filled(16, 12, images::kRed)));
        std::filesystem::last_write_time(album() + "/a.png",
                                         std::filesystem::last_write_time(album() + "/clip.mov") - std::chrono::minutes(1));
    }
    // Photo Albums, then the album's grid.
    bool opensTheAlbum(ConsoleSession& session) {
        return opensPhotoAlbums(session, "Clips | 2") && answers(session, "tap Clips | 2", "tile 1: a.png") &&
               lastScreen(session.sinceLastCommand()).find("tile 0: clip.mov") != std::string::npos;
    }
    // An export that ends without a file says so, naming the movie, and the
    // reason is written beside it.
    void expectExportRefused(ConsoleSession& session) {
        ASSERT_TRUE(showsWithin(session, "alert: Error")) << session.output();
        const std::string screen = lastScreen(session.sinceLastCommand());
        EXPECT_NE(screen.find("message: These pictures or videos could not be exported:\nmessage: clip.mov\n"),
                  std::string::npos)
            << screen;
        EXPECT_NE(session.output().find("[media] an export stopped: "), std::string::npos) << session.output();
    }
    // Sends the command and waits for the one text or the other; answers
    // the one that came ("" for neither).
    static std::string stepToEither(ConsoleSession& session, const std::string& line, const std::string& one,
                                    const std::string& other) {
        session.send(line);
        for (const auto start = Clock::now(); Clock::now() - start < std::chrono::minutes(3);) {
            const std::string since = session.sinceLastCommand();
            if (since.find(one) != std::string::npos) return one;
            if (since.find(other) != std::string::npos) return other;
            session.waitFor("\x01", 100);
        }
        return {};
    }
    // What a person does with the movie in the place.
    void meet(ConsoleSession& session, Place place) {
        switch (place) {
            case Place::albumList: {
                ASSERT_TRUE(opensPhotoAlbums(session, "Clips | 4")) << session.output();
                EXPECT_NE(lastScreen(session.sinceLastCommand()).find("Videos | 4"), std::string::npos)
                    << session.output();
                EXPECT_TRUE(settles(session)) << session.output();
                return;
            }
            case Place::filesThumbnails: {
                ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
                ASSERT_TRUE(answers(session, "tap Files", ": clip4.mov | ")) << session.output();
                EXPECT_TRUE(settles(session)) << session.output();
                return;
            }
            case Place::openedInFiles: {
                ASSERT_TRUE(session.waitFor("row 3: Files")) << session.output();
                ASSERT_TRUE(openFromFiles(session, "clip.mov")) << session.output();
                ASSERT_TRUE(answers(session, "tap (media_play_control_play_iphone_p)", "--- screen ---"))
                    << session.output();
                EXPECT_TRUE(settles(session)) << session.output();
                ASSERT_TRUE(answers(session, "show", "title: clip.mov")) << session.output();
                return;
            }
            case Place::albumUpload: return uploadFromTheAlbum(session);
            case Place::openIn: {
                ASSERT_TRUE(opensTheAlbum(session)) << session.output();
                ASSERT_TRUE(session.step("tile 0", "label: Open In", 180000)) << session.output();
                const std::string shown = stepToEither(session, "tap Open In", "alert: Error", "alert button: Viewer");
                ASSERT_EQ(shown, movie().exports ? "alert button: Viewer" : "alert: Error") << session.output();
                if (!movie().exports) {
                    expectExportRefused(session);
                    ASSERT_TRUE(answers(session, "alert OK", "title: clip.mov")) << session.output();
                    // The next item's export goes on as ever.
                    ASSERT_TRUE(answers(session, "page right", "title: a.png")) << session.output();
                    ASSERT_TRUE(session.step("tap Open In", "alert button: Viewer", 180000)) << session.output();
                    ASSERT_TRUE(answers(session, "alert Viewer", "(open in) Viewer: a.png")) << session.output();
                    return;
                }
                ASSERT_TRUE(answers(session, "alert Viewer", "(open in) Viewer: clip.mov")) << session.output();
                return;
            }
        }
    }
    // The album's grid: Select, the movie, Upload; the picker, the server's
    // "incoming", Upload; the copy lands there.
    void uploadFromTheAlbum(ConsoleSession& session) {
        ASSERT_TRUE(opensTheAlbum(session)) << session.output();
        ASSERT_TRUE(answers(session, "tap Select", "Select All")) << session.output();
        ASSERT_TRUE(answers(session, "tile 0", "tile 0: clip.mov")) << session.output();
        ASSERT_TRUE(showsWithin(session, "(marked)")) << session.output();
        const std::string shown = stepToEither(session, "tap Upload", "alert: Error", "title: Upload To");
        ASSERT_EQ(shown, movie().exports ? "title: Upload To" : "alert: Error") << session.output();
        if (!movie().exports) {
            expectExportRefused(session);
            ASSERT_TRUE(answers(session, "alert Cancel", "title: Clips")) << session.output();
            EXPECT_TRUE(poolEmpty());
            // Still selecting: the picture is exported as ever, and the
            // picker opens.
            ASSERT_TRUE(answers(session, "tile 1", "tile 1: a.png")) << session.output();
            ASSERT_TRUE(showsWithin(session, "(marked)")) << session.output();
            ASSERT_TRUE(session.step("tap Upload", "title: Upload To", 180000)) << session.output();
            ASSERT_TRUE(answers(session, "tap (close)", "title: Clips")) << session.output();
            return;
        }
        ASSERT_TRUE(answers(session, "tap FTP Servers", "row 0: Box")) << session.output();
        ASSERT_TRUE(answers(session, "row 0", "incoming |")) << session.output() << ftp_->log();
        const std::string list = lastScreen(session.sinceLastCommand());
        const size_t at = list.find(": incoming |");
        const size_t row = list.rfind("row ", at);
        ASSERT_NE(row, std::string::npos) << list;
        ASSERT_TRUE(answers(session, list.substr(row, at - row), "old.txt |")) << session.output();
        ASSERT_TRUE(answers(session, "tap Upload", "alert button: OK")) << session.output();
        ASSERT_TRUE(answers(session, "alert OK", "title: Clips")) << session.output();
        // The copy goes from the pool once its upload has ended.
        for (const auto start = Clock::now(); !poolEmpty() && Clock::now() - start < std::chrono::minutes(3);)
            session.waitFor("\x01", 200);
        EXPECT_TRUE(poolEmpty()) << session.output();
        std::error_code error;
        EXPECT_GT(std::filesystem::file_size(ftp_->homeFilePath("incoming/clip.mov"), error), 0u) << ftp_->log();
    }
    std::string exportPool() const { return containerRoot() + "/Library/Caches/photoAndMusic"; }
    bool poolEmpty() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(exportPool(), error))
            if (entry.is_regular_file()) return false;
        return true;
    }

    std::unique_ptr<quilltest::VsftpdServer> ftp_;
};

TEST_P(QuillmereCostlyMovies, StayWithinTheMemoryBound) {
    const Place place = std::get<1>(GetParam());
    if (place == Place::albumUpload) {
        quilltest::VsftpdServer::Options options;
        options.homeFiles = {{"incoming/old.txt", "old"}};
        ftp_ = std::make_unique<quilltest::VsftpdServer>(options);
        QUILL_START_SERVER(*ftp_);
        quilltest::saveFtpServer(*ftp_);
    }
    switch (place) {
        case Place::albumList: putMovie(album(), {"clip1.mov", "clip2.mov", "clip3.mov", "clip4.mov"}); break;
        case Place::filesThumbnails: putMovie(documents(), {"clip1.mov", "clip2.mov", "clip3.mov", "clip4.mov"}); break;
        case Place::openedInFiles: putMovie(documents(), {"clip.mov"}); break;
        case Place::albumUpload:
        case Place::openIn: putAlbum(); break;
    }
    quilltest::ScopedEnvironment environment(
        quilltest::ScopedEnvironment::Values{{"QUILLMERE_OPEN_IN_APPS", "Viewer:mov,png"}});
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    TreeWatch tree(session.pid());
    meet(session, place);
    expectBoundedTree(session, tree);
}

INSTANTIATE_TEST_SUITE_P(Table, QuillmereCostlyMovies,
                         testing::Combine(testing::Range(size_t(0), std::size(kCostlyMovies)),
                                          testing::Values(Place::albumList, Place::filesThumbnails,
                                                          Place::openedInFiles, Place::albumUpload, Place::openIn)),
                         [](const testing::TestParamInfo<std::tuple<size_t, Place>>& info) {
                             return std::string(kCostlyMovies[std::get<0>(info.param)].name) + "In" +
                                    placeName(std::get<1>(info.param));
                         });
