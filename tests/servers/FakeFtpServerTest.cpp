/*
 * Checks the scripted FTP server by running real libcurl transfers against it and comparing both
 * ends. Each test scripts the server first, starts it, then makes blocking transfers through
 * curlTransfer, either by way of the fixture's get() or directly for uploads. The client side is
 * judged by the curl code and the downloaded body, the server side by the commands and uploads it
 * recorded. The parameterized drop tests run the same cuts with the control connection kept and
 * dropped.
 */
#include "CurlHelpers.h"
#include "support/FakeFtpServer.h"
#include "support/ServerProcess.h"
#include "support/TestContainer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quilltest {
namespace {

using namespace std::chrono_literals;

// libcurl turns the listing's CRLF line ends into LF.
std::string withoutCr(std::string s) {
    // std::remove only moves the kept characters forward and returns their new end; erase then
    // cuts off the leftover tail, without which the length would not change.
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

class FakeFtpServerTest : public TestContainer {
protected:
    // The null upload makes this a download. configure runs after the common options are set, so a
    // test can override them, such as the 30 second time-out.
    CurlOutcome get(const std::string& path, const std::function<void(CURL*)>& configure = {}) {
        return curlTransfer(server_.url(path), "someone", "secret", nullptr, configure);
    }

    FakeFtpServer server_;
};

TEST_F(FakeFtpServerTest, SplitGreetingAndListingReachTheClientWhole) {
    const std::string listing =
        "-rw-r--r--    1 1000     1000         1234 Jan 02 03:04 first.txt\r\n"
        "drwxr-xr-x    2 1000     1000         4096 Jan 02 03:04 folder\r\n";
    server_.setGreeting("220-Welcome{split} to the test\r\n220 Ready.");
    server_.setListing(listing);
    // The cut falls inside the first line's name.
    server_.setDataPlan({.splitAt = 60, .dropAfter = std::nullopt, .dropControl = false});
    server_.setPause(150ms);
    QUILL_START_SERVER(server_);

    auto outcome = get("");
    ASSERT_EQ(outcome.code, CURLE_OK) << outcome.message;
    EXPECT_EQ(outcome.body, withoutCr(listing));
    EXPECT_TRUE(server_.received("USER someone"));
    EXPECT_TRUE(server_.received("PASS secret"));
    EXPECT_TRUE(server_.received("LIST"));
    for (const auto& c : server_.commands()) EXPECT_EQ(c.find_first_of("\r\n"), std::string::npos) << c;
}

TEST_F(FakeFtpServerTest, ScriptedReplyLastsForItsCountThenDefaultsReturn) {
    server_.setFile("dir/a.bin", "abc");
    // With a count of 1 the first login gets the 530 and the second gets the default answer.
    server_.setReply("PASS", "530 Login incorrect.", 1);
    QUILL_START_SERVER(server_);

    auto refused = get("dir/a.bin");
    EXPECT_EQ(refused.code, CURLE_LOGIN_DENIED) << refused.message;
    auto accepted = get("dir/a.bin");
    ASSERT_EQ(accepted.code, CURLE_OK) << accepted.message;
    EXPECT_EQ(accepted.body, "abc");
    // libcurl by default changes into each directory of the path before it asks for the file.
    EXPECT_TRUE(server_.received("CWD dir"));
    // curlTransfer makes and cleans up its own handle, so no connection is reused: two transfers,
    // two connections.
    EXPECT_EQ(server_.connectionCount(), 2);
}

TEST_F(FakeFtpServerTest, ResumedDownloadStartsAtTheRestOffset) {
    const std::string bytes = testBytes(10000);
    server_.setFile("f.bin", bytes);
    QUILL_START_SERVER(server_);

    auto outcome = get("f.bin", [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t{4000}); });
    ASSERT_EQ(outcome.code, CURLE_OK) << outcome.message;
    // Of 10000 bytes, the 6000 from offset 4000 on are expected.
    EXPECT_EQ(outcome.body, bytes.substr(4000));
    EXPECT_TRUE(server_.received("REST 4000"));
}

struct DropCase {
    const char* name;
    bool dropControl;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // its raw bytes.
    friend void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }
};

class FakeFtpDropTest : public FakeFtpServerTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(FakeFtpDropTest, DownloadCutAfterNBytesIsReportedPartial) {
    const std::string bytes = testBytes(50000);
    server_.setFile("big.bin", bytes);
    server_.setDataPlan({.splitAt = std::nullopt, .dropAfter = 12345, .dropControl = GetParam().dropControl});
    QUILL_START_SERVER(server_);

    auto outcome = get("big.bin");
    EXPECT_EQ(outcome.code, CURLE_PARTIAL_FILE) << outcome.message;
    // The bytes that came before the cut stay in the body, since curlAppend adds each piece as it
    // arrives.
    EXPECT_EQ(outcome.body, bytes.substr(0, 12345));
}

TEST_P(FakeFtpDropTest, UploadCutAfterNBytesFails) {
    server_.setDataPlan({.splitAt = std::nullopt, .dropAfter = 20000, .dropControl = GetParam().dropControl});
    QUILL_START_SERVER(server_);

    // 4 MiB is far more than the 20000 bytes taken, so the cut falls well inside the upload.
    const std::string bytes = testBytes(4 * 1024 * 1024);
    auto outcome = curlTransfer(server_.url("up.bin"), "someone", "secret", &bytes);
    EXPECT_NE(outcome.code, CURLE_OK);
    // Must be an ASSERT, as the next line dereferences the optional.
    ASSERT_TRUE(server_.uploaded("up.bin").has_value());
    EXPECT_EQ(*server_.uploaded("up.bin"), bytes.substr(0, 20000));
}

// The names become test name suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Drops, FakeFtpDropTest,
                         ::testing::Values(DropCase{"DataOnly", false}, DropCase{"DataAndControl", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeFtpServerTest, UploadIsStoredByteForByte) {
    QUILL_START_SERVER(server_);
    const std::string bytes = testBytes(256 * 1024, 4);
    auto outcome = curlTransfer(server_.url("in/up.bin"), "someone", "secret", &bytes);
    ASSERT_EQ(outcome.code, CURLE_OK) << outcome.message;
    ASSERT_TRUE(server_.uploaded("in/up.bin").has_value());
    EXPECT_EQ(*server_.uploaded("in/up.bin"), bytes);
}

// A stalled server makes the client time out; release() and stop() end the
// stall without hanging the test.
TEST_F(FakeFtpServerTest, StalledReplyTimesTheClientOut) {
    server_.stallOn("PASS");
    QUILL_START_SERVER(server_);

    // Replaces the 30 second limit, so the stall costs the test under a second.
    auto outcome = get("x", [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 700L); });
    EXPECT_EQ(outcome.code, CURLE_OPERATION_TIMEDOUT) << outcome.message;
    EXPECT_TRUE(server_.received("PASS"));
    server_.release();
    server_.stop();
}

TEST_F(FakeFtpServerTest, TimedStallAnswersAfterwards) {
    server_.stallOn("PWD", 300ms);
    server_.setListing("one\r\n");
    QUILL_START_SERVER(server_);

    const auto started = std::chrono::steady_clock::now();
    auto outcome = get("");
    ASSERT_EQ(outcome.code, CURLE_OK) << outcome.message;
    EXPECT_EQ(outcome.body, "one\n");
    // Only a lower bound is checked, as a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

}  // namespace
}  // namespace quilltest
