// Console sessions of the real executable with songs and videos made to
// cost: sample tables that claim tens of millions of samples in a file of a
// few kilobytes. Each is met as a person meets it (the photo album, Files,
// the music library) while the session keeps watch on the application's
// peak memory, how long the screen takes to answer, and how soon it ends.
#include "HostileConsoleTest.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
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
    // A movie written by the fixture writer, then claiming 60 million
    // samples: the library's index of them would take gigabytes.
    std::vector<uint8_t> claimingMovie(const std::string& scratch, bool song) {
        if (song)
            images::writeSong(scratch, 2);
        else
            images::writeVideo(scratch, 1, 32, 24);
        auto bytes = images::withClaimedSamples(images::readFile(scratch), 60'000'000);
        std::filesystem::remove(scratch);
        return bytes;
    }
    void put(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        images::writeFile(path, bytes);
    }
};

// The album holds a picture and the video; the video is left out as a file
// the library cannot read.
TEST_F(QuillmereHostileMedia, AVideoClaimingMillionsOfSamplesInAnAlbumStaysWithinTheMemoryBound) {
    const std::string album = containerRoot() + "/PhotoLibrary/Clips";
    put(album + "/claims.mp4", claimingMovie(containerRoot() + "/scratch.mp4", false));
    put(album + "/a.png", images::pngBytes(images::filled(16, 12, images::kRed)));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums"));
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(answers(session, "alert OK", "Clips | 1")) << session.output();
    EXPECT_EQ(lastScreen(session.sinceLastCommand()).find("Videos |"), std::string::npos) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

TEST_F(QuillmereHostileMedia, AVideoClaimingMillionsOfSamplesOpenedFromFilesStaysWithinTheMemoryBound) {
    put(documents() + "/claims.mp4", claimingMovie(containerRoot() + "/scratch.mp4", false));

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 3: Files"));
    ASSERT_TRUE(openFromFiles(session, "claims.mp4")) << session.output();
    // Play is tapped; once the player has read the file (or given up) its
    // slider is disabled. The file does not read, so it stays stopped.
    ASSERT_TRUE(answers(session, "tap (media_play_control_play_iphone_p)", "--- screen ---")) << session.output();
    ASSERT_TRUE(showsWithin(session, " (disabled)\n")) << session.output();
    EXPECT_NE(lastScreen(session.sinceLastCommand()).find("Video stopped: claims.mp4"), std::string::npos)
        << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
}

// The song is left out of the library; the other one is listed.
TEST_F(QuillmereHostileMedia, ASongClaimingMillionsOfSamplesInTheMusicLibraryStaysWithinTheMemoryBound) {
    const std::string library = containerRoot() + "/MusicLibrary";
    put(library + "/claims.m4a", claimingMovie(containerRoot() + "/scratch.m4a", true));
    std::filesystem::create_directories(library);
    images::writeSong(library + "/fine.m4a", 1, {.silent = true}, {{{"title", "Fine"}}, {}});

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("row 2: Music Library"));
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(answers(session, "alert OK", "row 0: Songs | 1")) << session.output();
    ASSERT_TRUE(answers(session, "tap Songs | 1", "row 0: Fine")) << session.output();
    const uint64_t peak = session.peakMemoryBytes();
    finish(session);
    expectBounded(peak);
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

// Photo Albums opened ten times while four videos never answer. The first
// opening leaves their readers behind once the deadline has passed; the
// later ones do not read them again, so the album list comes at once and the
// application's threads stay within a fixed bound (each opening added four
// stuck readers before, and waited for their deadline).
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
