// Console sessions of the real executable over the music library, where what
// the media probe answers of each song is taken in: songs whose tags are as
// long as the probe lets through, a probe ended from outside, and a song that
// another program holds under a write lease. Each is met as a person meets
// it, from the home menu.
#include "SanitizerBuild.h"
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/FileManager.h"

namespace {

using quilltest::ConsoleSession;
namespace images = quilltest::images;

class QuillmereSongReadings : public quilltest::TestContainer {
protected:
    std::string library() const { return containerRoot() + "/MusicLibrary"; }
    void putSong(const std::string& name, const std::vector<std::pair<std::string, std::string>>& tags) {
        std::filesystem::create_directories(library());
        images::writeSong(library() + "/" + name, 1, {.silent = true}, {tags, {}});
    }
    // Opens the music library from the home menu up to its Songs row.
    static bool opensLibrary(ConsoleSession& session, size_t songs) {
        return session.started() && session.waitFor("row 2: Music Library") &&
               session.step("tap Music Library", "Would Like to Access Your Music") &&
               session.step("alert OK", "row 0: Songs | " + std::to_string(songs), 120000);
    }
    static std::string lastScreen(const std::string& text) {
        const size_t at = text.rfind("--- screen ---");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
    // The media probes the application has running.
    static std::vector<pid_t> probes(const ConsoleSession& session) {
        std::vector<pid_t> found;
        for (pid_t child : quilltest::childProcesses(session.pid()))
            if (quilltest::readProcFile("/proc/" + std::to_string(child) + "/status").find("Name:\tquillmere-media") !=
                std::string::npos)
                found.push_back(child);
        return found;
    }
};

// A tag as long as the probe lets through (64 KiB): a prefix of ten bytes
// that names it, then "é" over and over, so that the cut a row shows falls
// inside a character.
std::string longTag(const char* what, int n) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%s %03d: ", what, n);
    std::string tag = prefix;
    while (tag.size() + 2 <= 64 * 1024) tag += "\xC3\xA9";
    return tag;
}
// What a row shows of it: 253 bytes, less the part of a character that would
// not fit whole, then an ellipsis (256 bytes at most).
std::string shownTag(const char* what, int n) {
    const std::string tag = longTag(what, n);
    size_t cut = 253;
    while ((static_cast<unsigned char>(tag[cut]) & 0xC0) == 0x80) --cut;
    return tag.substr(0, cut) + "\xE2\x80\xA6";
}

// Songs whose five tags are each as long as the probe lets through: each
// row shows its texts cut, and the application keeps what rows show, not the
// files' tags: the memory stays far below what the whole tags would take
// (300 songs of 320 KB of tags took over 200 MB more).
TEST_F(QuillmereSongReadings, SongsWithTagsAsLongAsTheProbeAllowsAreShownCutWithinAMemoryBound) {
    constexpr int kSongs = 300;
    // One song written, the others copies of it with their own numbers in
    // the tags (the tags keep their lengths, each number its place).
    const char* kTags[] = {"Title", "Artist", "Album", "Genre", "Compo"};
    putSong("song000.m4a", {{"title", longTag("Title", 0)}, {"artist", longTag("Artist", 0)},
                            {"album", longTag("Album", 0)}, {"genre", longTag("Genre", 0)},
                            {"composer", longTag("Compo", 0)}});
    const std::vector<uint8_t> first = images::readFile(library() + "/song000.m4a");
    for (int n = 1; n < kSongs; ++n) {
        std::string bytes(first.begin(), first.end());
        for (const char* tag : kTags) {
            const std::string from = longTag(tag, 0).substr(0, 12), to = longTag(tag, n).substr(0, 12);
            const size_t at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << tag;
            bytes.replace(at, to.size(), to);
        }
        char name[32];
        std::snprintf(name, sizeof name, "/song%03d.m4a", n);
        images::writeFile(library() + name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    const auto before = std::filesystem::file_size(library() + "/song000.m4a");

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(opensLibrary(session, kSongs)) << session.output();
    std::string screen = lastScreen(session.sinceLastCommand());
    for (const char* row : {"row 2: Artists | 300", "row 3: Albums | 300", "row 4: Genres | 300", "row 5: Composers | 300"})
        EXPECT_NE(screen.find(row), std::string::npos) << row << "\n" << screen.substr(0, 2000);

    // The texts as rows show them; the memory is checked either way.
    EXPECT_TRUE(session.step("tap Albums | 300", "row 0: " + shownTag("Album", 0) + " | 1\n", 120000))
        << session.output().substr(0, 4000);
    EXPECT_TRUE(session.step("back", "row 0: Songs | 300")) << session.output().substr(0, 4000);
    EXPECT_TRUE(session.step("tap Songs | 300",
                             "row 0: " + shownTag("Title", 0) + " | Time: | " + shownTag("Artist", 0) + " |  0:01\n",
                             120000))
        << session.output().substr(0, 4000);
    const uint64_t peak = session.peakMemoryBytes();
    EXPECT_EQ(session.finish(), 0);
    RecordProperty("peak_mb", std::to_string(peak / (1024 * 1024)));
    EXPECT_GT(peak, 0u);
    // Under the address checker every allocation costs several times as
    // much and freed memory is held back a while: a bound that wide.
    const uint64_t limit = (quilltest::sanitizerBuild(quilltest::quillmereBinary()) ? 640ull : 160ull) << 20;
    EXPECT_LT(peak, limit) << peak / (1024 * 1024) << " MB";
    // The file keeps its tags whole.
    EXPECT_EQ(std::filesystem::file_size(library() + "/song000.m4a"), before);
}

// A probe ended from outside while it waits for the next file (as the
// system's memory killer or a person would): the next song handed to it is
// not refused for that; it is read and listed.
TEST_F(QuillmereSongReadings, ASongReadWhileTheProbeWasEndedFromOutsideIsListed) {
    putSong("alpha.m4a", {{"title", "Alpha"}});
    const std::string errors = containerRoot() + "/errors.txt";
    ConsoleSession session(containerRoot(), {}, errors);
    ASSERT_TRUE(opensLibrary(session, 1)) << session.output();
    ASSERT_TRUE(session.step("tap Songs | 1", "row 0: Alpha")) << session.output();
    const auto waiting = probes(session);
    ASSERT_FALSE(waiting.empty());
    for (pid_t probe : waiting) ::kill(probe, SIGKILL);
    putSong("bravo.m4a", {{"title", "Bravo"}});
    ASSERT_TRUE(session.step("pull", "row 1: Bravo")) << session.output();
    // Read again, it is still there.
    ASSERT_TRUE(session.step("back", "row 0: Songs | 2")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
    const std::string log = platform::FileManager::readTextFile(errors).value_or("");
    EXPECT_EQ(log.find("bravo.m4a is no song"), std::string::npos) << log;
}

// Another program holds a write lease on a file (the test's child process,
// as a program writing the song would): the application's opening does not
// wait for it, says the file is busy, and reads it at the next reading once
// the lease is let go.
class LeaseHolder {
public:
    explicit LeaseHolder(const std::string& path) {
        int down[2], up[2];
        if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            // The break's notice is not waited for: the lease stays until
            // the test lets it go (or the system's break time passes).
            ::signal(SIGIO, SIG_IGN);
            const int fd = ::open(path.c_str(), O_RDWR);
            const char held = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
            if (::write(up[1], &held, 1) != 1) _exit(1);
            char go;
            (void)!::read(down[0], &go, 1);
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
            _exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        release_ = down[1];
        char held = 'n';
        held_ = pid_ > 0 && ::read(up[0], &held, 1) == 1 && held == 'y';
        ::close(up[0]);
    }
    ~LeaseHolder() { release(); }
    bool held() const { return held_; }
    void release() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

TEST_F(QuillmereSongReadings, ASongUnderAnotherProgramsWriteLeaseIsBusyAndReadAtTheNextReading) {
    putSong("alpha.m4a", {{"title", "Alpha"}});
    putSong("held.m4a", {{"title", "Held"}});
    LeaseHolder lease(library() + "/held.m4a");
    ASSERT_TRUE(lease.held());
    const std::string errors = containerRoot() + "/errors.txt";
    ConsoleSession session(containerRoot(), {}, errors);
    ASSERT_TRUE(opensLibrary(session, 1)) << session.output();
    ASSERT_TRUE(session.step("tap Songs | 1", "row 0: Alpha")) << session.output();
    const std::string log = platform::FileManager::readTextFile(errors).value_or("");
    EXPECT_NE(log.find("held.m4a is not read now: The file is busy: another program is writing it."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("not a regular file"), std::string::npos) << log;

    lease.release();
    ASSERT_TRUE(session.step("pull", "row 1: Held")) << session.output();
    EXPECT_EQ(session.finish(), 0) << session.output();
}

}  // namespace
