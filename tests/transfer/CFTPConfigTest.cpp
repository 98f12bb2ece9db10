/*
 * Checks how CFTPConfig follows an FTP conversation and how it prepares paths, arguments and error
 * codes. The conversation tests play both sides through the libcurl debug callback: a command sent
 * first sets what the config is waiting for, and the reply lines after it are read in that light.
 * The remaining tests call static functions that need no conversation.
 */
#include "transfer/CFTPConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Feeds lines to the reply reading as libcurl would: each in a buffer of its
// own with no NUL after it (AddressSanitizer catches a read past the end).
void feed(CFTPConfig& config, curl_infotype type, const std::string& line) {
    auto buffer = std::make_unique<char[]>(line.size());
    std::memcpy(buffer.get(), line.data(), line.size());
    // The config travels as the callback's user pointer; the curl handle is null, so reading a
    // line must not depend on it.
    CFTPConfig::ftpDebugCallback(nullptr, type, buffer.get(), line.size(), &config);
}

void reply(CFTPConfig& config, const std::string& line) { feed(config, CURLINFO_HEADER_IN, line); }
void command(CFTPConfig& config, const std::string& line) { feed(config, CURLINFO_HEADER_OUT, line); }

// The order matters: the sent FEAT starts the waiting, "211-" opens the list, and "211 End" closes
// it and clears both waiting flags, while what was learned stays.
TEST(CFTPConfigTest, FourLineFeatureReplyIsReadToItsEnd) {
    CFTPConfig config;
    command(config, "FEAT\r\n");
    EXPECT_TRUE(config.isFeat());
    reply(config, "211-Features:\r\n");
    EXPECT_TRUE(config.isFeatDetail());
    reply(config, " UTF8\r\n");
    reply(config, " SIZE\r\n");
    reply(config, "211 End\r\n");
    EXPECT_TRUE(config.isSupportFeat());
    EXPECT_TRUE(config.isSupportUTF8());
    EXPECT_FALSE(config.isFeat());
    EXPECT_FALSE(config.isFeatDetail());
    // Replies after the feature list change nothing.
    reply(config, "500 UTF8\r\n");
    EXPECT_TRUE(config.isSupportFeat());
}

TEST(CFTPConfigTest, FeatureReplyFlagsTable) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool feat, utf8;
    };
    // The UTF8 line counts only when it holds nothing more: " UTF8 ON" leaves the flag false,
    // while a missing CR LF does no harm.
    for (const auto& c : std::vector<Case>{
             {"500 refuses", {"500 Unknown command.\r\n"}, false, false},
             {"502 counts as supported", {"502 Not implemented.\r\n"}, true, false},
             {"UTF8 with more words", {"211-Features:\r\n", " UTF8 ON\r\n", "211 End\r\n"}, true, false},
             {"line without CR LF", {"211-Features:\r\n", " UTF8", "211 End"}, true, true},
             {"no code at all", {"Features follow\r\n"}, false, false},
         }) {
        SCOPED_TRACE(c.name);
        // A fresh config for each row, or flags learned from one reply would carry over into the
        // next.
        CFTPConfig config;
        command(config, "FEAT\r\n");
        for (const auto& l : c.lines) reply(config, l);
        EXPECT_EQ(config.isSupportFeat(), c.feat);
        EXPECT_EQ(config.isSupportUTF8(), c.utf8);
    }
}

// A 215 reply counts only after SYST was sent. The stored text loses the code, the blank and the
// CR LF, and taking it ends the waiting.
TEST(CFTPConfigTest, SystemTypeIsTakenFromTheReplyToSyst) {
    CFTPConfig config;
    reply(config, "215 Not asked for\r\n");
    EXPECT_EQ(config.strSystemType(), "");
    command(config, "SYST\r\n");
    reply(config, "215 UNIX Type: L8\r\n");
    EXPECT_EQ(config.strSystemType(), "UNIX Type: L8");
    EXPECT_FALSE(config.isSyst());
    // The command word must match whole.
    command(config, "SYSTEM\r\n");
    EXPECT_FALSE(config.isSyst());
}

TEST(CFTPConfigTest, OverlongLinesAreCutNotOverrun) {
    CFTPConfig config;
    command(config, "SYST\r\n");
    reply(config, "215 " + std::string(10000, 'L') + "\r\n");
    // The 4 is the length of "215 ", which is cut from the front after the line was shortened to
    // the field. The 10000 characters must stay longer than kReplyFieldSize for this to test the
    // cut.
    EXPECT_EQ(config.strSystemType().size(), CFTPConfig::kReplyFieldSize - 1 - 4);
    command(config, std::string(10000, 'F'));
    EXPECT_FALSE(config.isFeat());
}

// Timeout, refused login and an unreachable host have codes of their own; the other failures
// listed give 1, and so does 500, which is no libcurl result.
TEST(CFTPConfigTest, LibcurlResultsTranslateToErrorCodes) {
    const std::vector<std::pair<long, uint64_t>> table = {
        {CURLE_OK, 0},          {CURLE_COULDNT_RESOLVE_HOST, 8}, {CURLE_COULDNT_CONNECT, 8},
        {CURLE_OPERATION_TIMEDOUT, 7}, {CURLE_LOGIN_DENIED, 6},  {9, 1},
        {21, 1},                {CURLE_ABORTED_BY_CALLBACK, 1},  {92, 1},
        {500, 1}};
    for (const auto& [result, code] : table) EXPECT_EQ(CFTPConfig::errorCodeForCurlResult(result), code) << result;
}

// A path from "~" is walked one folder at a time, whereas an absolute path goes in a single CWD
// with its blanks unquoted. An empty path gives no command at all.
TEST(CFTPConfigTest, FolderCommands) {
    using V = std::vector<std::string>;
    EXPECT_EQ(CFTPConfig::folderCommands("~/in/box"), (V{"CWD ~", "CWD in", "CWD box"}));
    EXPECT_EQ(CFTPConfig::folderCommands("~/a"), (V{"CWD ~", "CWD a"}));
    EXPECT_EQ(CFTPConfig::folderCommands("~"), (V{"CWD ~"}));
    EXPECT_EQ(CFTPConfig::folderCommands("/a/b"), (V{"CWD /a/b"}));
    EXPECT_EQ(CFTPConfig::folderCommands("/with blank/x"), (V{"CWD /with blank/x"}));
    EXPECT_EQ(CFTPConfig::folderCommands(""), V{});
}

TEST(CFTPConfigTest, CommandArgumentsAndURLPaths) {
    EXPECT_TRUE(CFTPConfig::isSafeCommandArgument("name with blank #1 %.txt"));
    EXPECT_TRUE(CFTPConfig::isSafeCommandArgument("Grüße"));
    // CR or LF would end the command line early and let the rest pass as another command. The NUL
    // case needs the explicit length 3, since the literal alone would stop at "a".
    for (const std::string& bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)})
        EXPECT_FALSE(CFTPConfig::isSafeCommandArgument(bad));

    EXPECT_EQ(CFTPConfig::escapedURLPath("plain.txt"), "/plain.txt");
    EXPECT_EQ(CFTPConfig::escapedURLPath("a b#c%d?.txt"), "/a%20b%23c%25d%3F.txt");
    // The name is escaped as one path element: a slash inside it becomes %2F instead of parting
    // folders, and ü is escaped as its two UTF-8 bytes, C3 BC.
    EXPECT_EQ(CFTPConfig::escapedURLPath("ü/x"), "/%C3%BC%2Fx");
}

}  // namespace
