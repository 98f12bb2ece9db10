// Console sessions of the real executable that send a folder over one
// connection ("Transfer over one connection" on) to a scripted server and
// stop the chain at the moment a file ends: while the server holds its word
// on a file it has stored whole, and while it holds the next file's STOR.
// Either way the file stored is never the chain's next file: the row names
// the next one, also after a restart, and Start all stores every file once.
#include "ServerConsoleFixture.h"
#include "support/FakeFtpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Utils.h"
#include "platform/services/UserDefaults.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::recentOutput;
using quilltest::screenShownLast;
using quilltest::waitWhileReading;

enum class StopMoment { serverHoldsItsWordOnTheFile, serverHoldsTheNextStor };

struct ChainStopCase {
    const char* name;
    StopMoment moment;
};

class QuillmereChainStop : public quilltest::ServerConsoleFixture, public ::testing::WithParamInterface<ChainStopCase> {
protected:
    // More → the menu's row → Done.
    static void fromMoreMenu(ConsoleSession& session, const std::string& row) {
        ASSERT_TRUE(session.step("tap More", row)) << recentOutput(session);
        ASSERT_TRUE(session.step("tap " + row, row + " (checked)")) << recentOutput(session);
        ASSERT_TRUE(session.step("tap Done", "title: Transfers")) << recentOutput(session);
    }
    // Waits until the chain's row reads Paused; answers the last screen.
    static std::string pausedScreen(ConsoleSession& session) {
        waitWhileReading(
            session, [&] { return screenShownLast(session.output()).find(" | Paused") != std::string::npos; },
            60000);
        return screenShownLast(session.output());
    }
    // How many times the file was sent, whole or continued.
    size_t sendsOf(const std::string& name) const {
        const auto all = server.commands();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& command) {
            return command == "STOR " + name || command == "APPE " + name;
        }));
    }

    quilltest::FakeFtpServer server;
    const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat"};
};

TEST_P(QuillmereChainStop, AFileTheServerStoredIsNeverTheChainsNextFile) {
    server.setListing("drwxr-xr-x 2 u g 4096 Jan 02 03:04 incoming\r\n");
    server.setListing("-rw-r--r-- 1 u g 3 Jan 02 03:04 old.txt\r\n", "incoming");
    if (GetParam().moment == StopMoment::serverHoldsItsWordOnTheFile) server.holdUploadEnd("incoming/F/a.dat");
    else server.stallOn("STOR b.dat");
    QUILL_START_SERVER(server);
    saveFtpServer(server.host(), server.port(), "user", "secret");
    for (const auto& name : names) write("F/" + name, "bytes of " + name + "\n");
    Utils::setSwitchValueForKey(true, Utils::kSingleTransferKey);
    ASSERT_TRUE(platform::UserDefaults::standard().synchronize());

    auto session = std::make_unique<ConsoleSession>(containerRoot());
    uploadThroughThePicker(*session, {"F"});
    // The server holds the chain at the moment of the case.
    const bool held = waitWhileReading(
        *session,
        [&] {
            return GetParam().moment == StopMoment::serverHoldsItsWordOnTheFile
                       ? server.uploaded("incoming/F/a.dat") == "bytes of a.dat\n"
                       : server.received("STOR b.dat");
        },
        60000);
    ASSERT_TRUE(held) << recentOutput(*session) << ::testing::PrintToString(server.commands());
    ASSERT_TRUE(session->step("tap Done", "bar button: (edit)")) << recentOutput(*session);
    ASSERT_TRUE(session->step("back", "row 3: Files")) << recentOutput(*session);
    ASSERT_TRUE(session->step("tap (progress)", "title: Transfers")) << recentOutput(*session);
    fromMoreMenu(*session, "Stop all uploads");
    // The stop is kept; now the server says its word.
    server.release();
    std::string screen = pausedScreen(*session);
    EXPECT_NE(screen.find("row 0: F/b.dat | Paused"), std::string::npos) << recentOutput(*session);

    // The next start reads the chain back at the same file.
    ASSERT_EQ(session->finish(), 0) << recentOutput(*session);
    session = std::make_unique<ConsoleSession>(containerRoot());
    ASSERT_TRUE(session->step("tap (progress)", "title: Transfers")) << recentOutput(*session);
    screen = pausedScreen(*session);
    EXPECT_NE(screen.find("row 0: F/b.dat | Paused"), std::string::npos) << recentOutput(*session);
    fromMoreMenu(*session, "Start all uploads");
    EXPECT_TRUE(waitWhileReading(
        *session, [&] { return server.uploaded("incoming/F/c.dat") == "bytes of c.dat\n"; }, 60000))
        << recentOutput(*session) << ::testing::PrintToString(server.commands());
    for (const auto& name : names) EXPECT_EQ(server.uploaded("incoming/F/" + name), "bytes of " + name + "\n");
    EXPECT_EQ(sendsOf("a.dat"), 1u) << ::testing::PrintToString(server.commands());
    EXPECT_EQ(session->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, QuillmereChainStop,
    ::testing::Values(ChainStopCase{"ServerHoldsItsWordOnTheFile", StopMoment::serverHoldsItsWordOnTheFile},
                      ChainStopCase{"ServerHoldsTheNextStor", StopMoment::serverHoldsTheNextStor}),
    [](const ::testing::TestParamInfo<ChainStopCase>& info) { return std::string(info.param.name); });

}  // namespace
