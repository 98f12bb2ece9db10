/*
 * Runs a real vsftpd through the VsftpdServer fixture and exchanges files with it over libcurl.
 * Each test describes the server in an options struct, starts it and calls curlTransfer(), which
 * uploads when given a pointer to bytes and downloads otherwise; an optional callback sets the TLS
 * options on the handle. Results are checked by curl's code, by the downloaded body and by reading
 * the server's home folder directly. The later tests restart the server to look at its
 * certificate, its port and its error text, and destroy it with a client still connected.
 */
#include "CurlHelpers.h"
#include "support/LoopbackSocket.h"
#include "support/TestContainer.h"
#include "support/VsftpdServer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <memory>

#include <gtest/gtest.h>

namespace quilltest {
namespace {

using Tls = VsftpdServer::Tls;

// Verifies the server against its own certificate, over TLS for everything.
std::function<void(CURL*)> tlsWithCa(const std::string& caFile) {
    // The path is captured by value because the returned function is called after caFile, a
    // reference to the caller's string, may be gone.
    return [caFile](CURL* curl) {
        // curl_easy_setopt() is variadic and reads a long here, so the enum value has to be cast.
        // CURLUSESSL_ALL makes the transfer fail if either the control or the data connection
        // cannot use TLS.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    };
}

class VsftpdServerTest : public TestContainer {};

TEST_F(VsftpdServerTest, PlainUploadAndDownloadAreByteIdentical) {
    const std::string given = testBytes(5000, 7);
    // The preset file lies in a subfolder, so the last download also covers a path with a
    // directory in it.
    VsftpdServer server({.tls = Tls::None, .requireTls = false, .homeFiles = {{"sub/given.bin", given}}});
    QUILL_START_SERVER(server);

    const std::string bytes = testBytes(300 * 1024);
    auto up = curlTransfer(server.url("upload.bin"), server.user(), server.password(), &bytes);
    ASSERT_EQ(up.code, CURLE_OK) << up.message << "\n" << server.log();
    // Looks at the stored file before it is downloaded, so an error in one direction cannot hide
    // one in the other.
    EXPECT_EQ(server.readHomeFile("upload.bin"), bytes);

    auto down = curlTransfer(server.url("upload.bin"), server.user(), server.password());
    ASSERT_EQ(down.code, CURLE_OK) << down.message;
    EXPECT_EQ(down.body, bytes);

    auto preset = curlTransfer(server.url("sub/given.bin"), server.user(), server.password());
    ASSERT_EQ(preset.code, CURLE_OK) << preset.message;
    EXPECT_EQ(preset.body, given);
}

// One TLS mode for the exchange test; requireTls says whether the server turns away a login
// without TLS.
struct TlsCase {
    const char* name;
    Tls tls;
    bool requireTls;
    friend void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }
};

class VsftpdTlsTest : public VsftpdServerTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(VsftpdTlsTest, ExchangesAFileVerifiedAgainstItsOwnCertificate) {
    VsftpdServer server({.tls = GetParam().tls, .requireTls = GetParam().requireTls, .homeFiles = {}});
    QUILL_START_SERVER(server);

    const std::string bytes = testBytes(200 * 1024, 3);
    // The same CA file serves both directions. The server signs for itself, so its own certificate
    // is the one to verify against.
    auto up = curlTransfer(server.url("tls.bin"), server.user(), server.password(), &bytes,
                           tlsWithCa(server.certificatePath()));
    ASSERT_EQ(up.code, CURLE_OK) << up.message << "\n" << server.log();
    EXPECT_EQ(server.readHomeFile("tls.bin"), bytes);

    auto down = curlTransfer(server.url("tls.bin"), server.user(), server.password(), nullptr,
                             tlsWithCa(server.certificatePath()));
    ASSERT_EQ(down.code, CURLE_OK) << down.message;
    EXPECT_EQ(down.body, bytes);
}

// The client asks for TLS in each row, so the first two differ only in what the server insists on.
INSTANTIATE_TEST_SUITE_P(Modes, VsftpdTlsTest,
                         ::testing::Values(TlsCase{"Explicit", Tls::Explicit, false},
                                           TlsCase{"ExplicitRequired", Tls::Explicit, true},
                                           TlsCase{"Implicit", Tls::Implicit, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One login that must fail. The first two flags after the name shape the server, the next three
// the client, and expected is the curl code that tells this cause from the others.
struct RefusalCase {
    const char* name;
    Tls tls;
    bool requireTls;
    bool clientWantsTls;
    bool clientHasCa;
    bool wrongPassword;
    CURLcode expected;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class VsftpdRefusalTest : public VsftpdServerTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each way a log-in must fail, failing for the reason the client sees.
TEST_P(VsftpdRefusalTest, RefusesWithTheExpectedError) {
    const auto& c = GetParam();
    VsftpdServer server({.tls = c.tls, .requireTls = c.requireTls, .homeFiles = {{"a.txt", "a"}}});
    QUILL_START_SERVER(server);

    auto outcome = curlTransfer(server.url("a.txt"), server.user(), c.wrongPassword ? "not-it" : server.password(),
                                nullptr, [&](CURL* curl) {
                                    // Without this option curl logs in over the plain connection,
                                    // which is what the row about required TLS needs.
                                    if (c.clientWantsTls)
                                        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
                                    if (c.clientHasCa)
                                        curl_easy_setopt(curl, CURLOPT_CAINFO, server.certificatePath().c_str());
                                });
    EXPECT_EQ(outcome.code, c.expected) << outcome.message;
    // A refusal must not hand over any of the file, whose content is the single letter a.
    EXPECT_TRUE(outcome.body.empty());
}

// Each row breaks one thing. A client that insists on TLS meets a server without it; a plain
// client meets a server that demands TLS; a client without the CA file cannot verify the
// certificate; and a wrong password meets a server that is otherwise willing. The second and the
// last share CURLE_LOGIN_DENIED, because in both the server rejects the login itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, VsftpdRefusalTest,
    ::testing::Values(
        RefusalCase{"AuthTlsRefused", Tls::None, false, true, false, false, CURLE_USE_SSL_FAILED},
        RefusalCase{"PlainLoginWhenTlsRequired", Tls::Explicit, true, false, false, false, CURLE_LOGIN_DENIED},
        RefusalCase{"SelfSignedWithoutCa", Tls::Explicit, false, true, false, false,
                    CURLE_PEER_FAILED_VERIFICATION},
        RefusalCase{"WrongPassword", Tls::None, false, false, false, true, CURLE_LOGIN_DENIED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VsftpdServerTest, RestartWithANewCertificateKeepsPortAndHomeButFailsTheOldCa) {
    VsftpdServer server({.tls = Tls::Explicit, .requireTls = false, .homeFiles = {{"kept.txt", "kept"}}});
    QUILL_START_SERVER(server);
    const int port = server.port();
    const auto oldDer = server.certificateDer();
    // The old certificate needs a file of its own, since after the restart certificatePath() leads
    // to the new one.
    const std::string oldCa = documents() + "/old-ca.pem";
    ASSERT_TRUE(ServerProcess::writeFile(oldCa, server.certificatePem()));
    ASSERT_FALSE(oldDer.empty());

    // Passing true asks for a new certificate; the plain restart further down passes false.
    ASSERT_TRUE(server.restart(true)) << server.error();
    EXPECT_EQ(server.port(), port);
    EXPECT_NE(server.certificateDer(), oldDer);

    auto withOld = curlTransfer(server.url("kept.txt"), server.user(), server.password(), nullptr, tlsWithCa(oldCa));
    // The failure has to be the verification and not just any error, or a server that did not come
    // back would pass as well.
    EXPECT_EQ(withOld.code, CURLE_PEER_FAILED_VERIFICATION) << withOld.message;
    auto withNew = curlTransfer(server.url("kept.txt"), server.user(), server.password(), nullptr,
                                tlsWithCa(server.certificatePath()));
    ASSERT_EQ(withNew.code, CURLE_OK) << withNew.message;
    // The file was placed before the first start, so reading it now shows that the home folder
    // outlived the restart.
    EXPECT_EQ(withNew.body, "kept");

    // A plain restart keeps the certificate.
    const auto newDer = server.certificateDer();
    ASSERT_TRUE(server.restart(false)) << server.error();
    EXPECT_EQ(server.certificateDer(), newDer);
}

// vsftpd writes why it could not start to its standard input: a port someone
// else holds must show as a port clash in the error, which is what makes a
// start try again on another port.
TEST_F(VsftpdServerTest, APortHeldByAnotherListenerShowsAsAPortClash) {
    VsftpdServer server;
    QUILL_START_SERVER(server);
    const int port = server.port();
    // The server has to let go of the port first, otherwise the listener below could not take it.
    server.stop();
    platform::UniqueFd holder = LoopbackSocket::listenOn(port);
    // If the port could not be taken, the restart would succeed and the next assertion would
    // mislead, so the test stops here with the system's reason.
    ASSERT_TRUE(holder) << std::strerror(errno);

    // A restart stays with its port, so it reports the clash where a first start could move
    // elsewhere.
    ASSERT_FALSE(server.restart());
    EXPECT_NE(server.error().find("could not bind"), std::string::npos) << server.error();

    // With the port given up, the same server object must be able to start again after its failed
    // attempt.
    holder.reset();
    ASSERT_TRUE(server.restart()) << server.error();
    EXPECT_EQ(server.port(), port);
}

// A client still connected when the fixture ends must not leave a session
// process behind, nor anyone listening on the port.
TEST_F(VsftpdServerTest, DestroyingTheFixtureEndsOpenSessions) {
    // Declared outside the block so that the handle, and with it the control connection, is still
    // alive when the server is destroyed.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    CURL* curl = handle.get();
    std::vector<pid_t> sessions;
    int port = 0;
    {
        VsftpdServer server({.tls = Tls::None, .requireTls = false, .homeFiles = {{"a.txt", "a"}}});
        QUILL_START_SERVER(server);
        port = server.port();
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, server.url("a.txt").c_str());
        curl_easy_setopt(curl, CURLOPT_USERNAME, server.user().c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password().c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, curlAppend);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);  // the handle keeps the control connection open
        // Taken while the session is open, because the processes can no longer be found through
        // the tree once the server is gone. The list covers all descendants of the test process.
        sessions = ServerProcess::descendantsOf(getpid());
        ASSERT_GE(sessions.size(), 2u) << "expected the listener and a session process";
    }
    // Signal 0 only asks whether the pid exists, so a process that has ended but was not reaped
    // would fail this too.
    for (pid_t p : sessions) EXPECT_NE(kill(p, 0), 0) << "process " << p << " outlived its server";
    EXPECT_FALSE(ServerProcess::acceptsConnections(port));
}

}  // namespace
}  // namespace quilltest
