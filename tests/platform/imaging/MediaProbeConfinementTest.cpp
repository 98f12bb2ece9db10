// The media probe's confinement seen from inside: once its libraries are
// loaded and it is confined, nothing of the system's configuration under
// /etc opens (the password hashes among them, read by root otherwise), and
// it still answers an ordinary song handed to it.
#include <gtest/gtest.h>

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "TestContainer.h"

namespace {

namespace img = quilltest::images;

class MediaProbeConfinementTest : public quilltest::TestContainer {
protected:
    void TearDown() override {
        if (!planted_.empty()) std::filesystem::remove(planted_);
        quilltest::TestContainer::TearDown();
    }
    // Runs the probe's start with the checks; answers its exit status.
    static int runChecks(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        std::string program = QUILL_PROBE_CONFINEMENT;
        argv.push_back(program.data());
        std::vector<std::string> held = arguments;
        for (auto& argument : held) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    std::string planted_;
};

TEST_F(MediaProbeConfinementTest, NothingUnderEtcOpensAndAnOrdinarySongIsAnswered) {
    if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) < 1)
        GTEST_SKIP() << "the kernel offers no Landlock";
    const std::string song = containerRoot() + "/song.m4a";
    img::writeSong(song, 1, {.silent = true}, {{{"title", "Confined"}}, {}});
    // A file of the test's own under /etc, readable by everyone, so that the
    // check does not rest on the machine's files; the password hashes too
    // where the system has them.
    planted_ = "/etc/quill-probe-planted-" + std::to_string(::getpid());
    std::ofstream(planted_) << "a secret of the system\n";
    if (!std::ifstream(planted_).good()) GTEST_SKIP() << "run as root: a file cannot be planted under /etc";
    std::filesystem::permissions(planted_, std::filesystem::perms(0644));
    std::vector<std::string> arguments{song, planted_, "/etc/passwd"};
    if (std::filesystem::exists("/etc/shadow")) arguments.push_back("/etc/shadow");
    // 1: not confined, 2: a file under /etc opened, 4: the song not answered.
    EXPECT_EQ(runChecks(arguments), 0);
    // Outside the confinement the planted file opens (the check can fail).
    EXPECT_TRUE(std::ifstream(planted_).good());
}

}  // namespace
