// Console sessions of the real executable: the question about an FTPS
// server's unverified certificate ended without an answer, as a person
// meets it: the passcode lock coming up, a file handed over by another
// application, the background time running out. Each closes the browser as
// No does, takes the question down, and the next opening asks again, where
// Yes then lists the server and keeps its certificate.
#include "PasscodeLock.h"
#include "ServerConsoleFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "transfer/CFTPSHost.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::recentOutput;
using quilltest::screenShownLast;

struct Step {
    std::string command;
    std::string expected;  // what the screen shows once the command is done
};

struct QuestionEnd {
    const char* name;
    const char* device;
    bool locked;                   // the passcode lock is on
    std::vector<Step> end;          // ends the question (and unlocks again)
    std::vector<Step> toTheServer;  // from there back to the server list
};

void PrintTo(const QuestionEnd& c, std::ostream* os) { *os << c.name; }

constexpr const char* kPasscode = "2468";
constexpr const char* kQuestion = "Trust this server?";

class QuillmereCertificateQuestion : public quilltest::ServerConsoleFixture,
                                     public ::testing::WithParamInterface<QuestionEnd> {};

TEST_P(QuillmereCertificateQuestion, EndedWithoutAnAnswerClosesTheBrowserAndTheNextOpeningAsksAgain) {
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startUntrustedFtpsServer());
    if (c.locked) {
        ASSERT_TRUE(quilltest::lockWithPasscode(kPasscode));
    }
    const std::string outside = quilltest::makeTempFolder("quill-handed");
    const std::string handed = outside + "/Notes.txt";
    std::ofstream(handed) << "notes";

    ConsoleSession session(containerRoot(), {"--device", c.device});
    if (c.locked) {
        ASSERT_TRUE(session.waitFor("(focused)")) << recentOutput(session);
        ASSERT_TRUE(session.step(std::string("type ") + kPasscode, "(focused)")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap Unlock", ": FTP Servers")) << recentOutput(session);
    }
    ASSERT_TRUE(session.waitFor(": FTP Servers")) << recentOutput(session);
    ASSERT_TRUE(session.step("tap FTP Servers", "row 0: Box")) << recentOutput(session);
    ASSERT_TRUE(session.step("row 0", kQuestion)) << recentOutput(session) << serverLogEnd();

    for (const auto& step : c.end) {
        const std::string command = step.command == "open" ? "open " + handed : step.command;
        ASSERT_TRUE(session.step(command, step.expected)) << recentOutput(session);
    }
    // The question goes and so does the browser: nothing waits for a Yes.
    const auto gone = [&](const std::string& text) {
        return quilltest::waitWhileReading(
            session, [&] { return screenShownLast(session.output()).find(text) == std::string::npos; }, 30000);
    };
    EXPECT_TRUE(gone(kQuestion)) << recentOutput(session);
    EXPECT_TRUE(gone("title: Box")) << recentOutput(session);
    for (const auto& step : c.toTheServer) ASSERT_TRUE(session.step(step.command, step.expected)) << recentOutput(session);

    // The next opening asks again; Yes lists the server and is kept.
    ASSERT_TRUE(session.step("row 0", kQuestion)) << recentOutput(session) << serverLogEnd();
    ASSERT_TRUE(session.step("alert Yes", "remote.bin |")) << recentOutput(session);
    EXPECT_EQ(session.finish(), 0);
    const auto saved = std::dynamic_pointer_cast<CFTPSHost>(
        CHostObject::hostObjectWithSavedFile(savedHost()->hostGUUID().value_or(""), {CFTPSHost::kArchiveClassName}));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->isTrustHost());
    EXPECT_TRUE(saved->trustedCertificate().has_value());
    quilltest::removeTree(outside);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, QuillmereCertificateQuestion,
    ::testing::Values(
        // The lock screen going up empties the alert register.
        QuestionEnd{"PhoneLockScreen",
                    "phone",
                    true,
                    {{"background", "Enter your passcode to unlock"},
                     {"foreground", "(focused)"},
                     {std::string("type ") + kPasscode, "(focused)"},
                     {"tap Unlock", "---\n"}},
                    {}},
        // A file handed over closes flows and queued alerts first.
        QuestionEnd{"PhoneHandedOverFile", "phone", false, {{"open", "Notes.txt"}},
                    {{"back", "title: Files"}, {"back", ": FTP Servers"}, {"tap FTP Servers", "row 0: Box"}}},
        // The background time runs out while the question is open.
        QuestionEnd{"PhoneBackgroundEnd", "phone", false, {{"background", "---\n"}, {"expire", "---\n"}},
                    {{"foreground", "---\n"}}},
        QuestionEnd{"PadBackgroundEnd", "pad", false, {{"background", "---\n"}, {"expire", "---\n"}},
                    {{"foreground", "---\n"}}}),
    [](const ::testing::TestParamInfo<QuestionEnd>& info) { return std::string(info.param.name); });

}  // namespace
