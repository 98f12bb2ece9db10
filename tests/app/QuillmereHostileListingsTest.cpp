// Console sessions of the real executable against servers that send huge
// listings: a scripted FTP server's 200,000-line listing and a cloud service's
// 900,000 entries. The application's peak memory (read from /proc) stays
// within 600 MB while the listing is parsed and shown, and the browser shows
// the listing.
#include "QuillmereChild.h"
#include "QuillmereSignIn.h"
#include "SanitizerBuild.h"
#include "ScopedEnvironment.h"
#include "TestContainer.h"
#include "support/FakeDropboxService.h"
#include "support/FakeGoogleDriveService.h"
#include "support/FakeFtpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/CHostObject.h"
#include "transfer/CFTPHost.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::signInThroughTheSystemBrowser;

// Sets the variables for the test's lifetime.
// The most the application may hold while it lists and shows a listing.
constexpr uint64_t kListingPeakLimit = 600ull * 1024 * 1024;

// Whether the application runs under the checkers (the sanitizer build):
// their shadow memory and freed blocks kept in quarantine hold about twice
// what the application does, and it parses a cloud listing some twenty times
// slower.
bool checkedBuild() { return quilltest::sanitizerBuild(quilltest::quillmereBinary()); }

uint64_t peakLimit() { return checkedBuild() ? 3 * kListingPeakLimit : kListingPeakLimit; }

// A Unix-style listing of `count` files with names of about 40 bytes.
std::string hugeListing(size_t count) {
    std::string listing;
    listing.reserve(count * 80);
    char line[160];
    for (size_t i = 0; i < count; ++i) {
        const int n = std::snprintf(line, sizeof line,
                                    "-rw-r--r--   1 owner group %10zu Jan 02 12:34 a-rather-long-file-name-%09zu.dat\r\n",
                                    i * 17, i);
        listing.append(line, static_cast<size_t>(n));
    }
    return listing;
}

class QuillmereHostileListings : public quilltest::TestContainer {
protected:
    void saveFtpHost(int port) {
        auto host = std::make_shared<CFTPHost>();
        host->setHostType(CHostObject::kHostTypeFTP);
        host->setHostName("Hostile");
        host->setHostAddress(std::string("127.0.0.1"));
        host->setHostPort(static_cast<uint64_t>(port));
        host->setUserName(std::string("user"));
        host->setUserPassword(std::string("pass"));
        host->setDefaultRemotePath(std::string("/"));
        ASSERT_TRUE(host->coverSaveToFile());
    }
};

// 200,000 lines (about 16 MB): the browser lists them and the process stays
// within a few hundred MB all along. The sanitizer build lists 50,000: the
// same path checked for memory errors, in a time a loaded machine keeps to.
TEST_F(QuillmereHostileListings, AHugeFtpListingStaysWithinBoundedMemory) {
    const size_t kLines = checkedBuild() ? 50000 : 200000;
    quilltest::FakeFtpServer server;
    ASSERT_TRUE(server.start()) << server.error();
    server.setListing(hugeListing(kLines));
    saveFtpHost(server.port());

    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 6: FTP Servers"));
    ASSERT_TRUE(session.step("row 6", "row 0: Hostile")) << session.output();
    ASSERT_TRUE(session.step("row 0", "a-rather-long-file-name-", 300000)) << session.output().substr(0, 4000);
    const uint64_t peak = session.peakMemoryBytes();
    RecordProperty("peak_mb", std::to_string(peak / (1024 * 1024)));
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, peakLimit()) << peak / (1024 * 1024) << " MB";
    EXPECT_EQ(session.finish(), 0);
}

constexpr size_t kCloudPage = 5000;

// The end of the session's output, for a failure's message.
std::string tail(ConsoleSession& session) {
    const std::string& all = session.output();
    return all.substr(all.size() > 3000 ? all.size() - 3000 : 0);
}

// A cloud service that lists 900,000 files in pages of 5,000 (inside the
// bound of a million entries): the browser shows them all and the process
// stays within a few hundred MB. The sanitizer build lists 50,000: ten
// pages, every page's continuation and the sort off the main thread (past
// 10,000 rows), checked for memory errors at an eighteenth of the entries.
size_t cloudEntries() { return checkedBuild() ? 50000 : 900000; }
// The browser's count line for the listing.
std::string cloudCount() { return checkedBuild() ? "of 50,000" : "of 900,000"; }

TEST_F(QuillmereHostileListings, ANearlyMillionEntryCloudListingStaysWithinBoundedMemory) {
    quilltest::FakeDropboxService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    const size_t entries = cloudEntries();
    auto page = [entries](size_t offset) {
        std::string body = "{\"entries\":[";
        char entry[320];
        const size_t end = std::min(entries, offset + kCloudPage);
        for (size_t i = offset; i < end; ++i) {
            const int n = std::snprintf(entry, sizeof entry,
                                        "%s{\".tag\":\"file\",\"name\":\"cloud-file-%07zu.dat\","
                                        "\"path_display\":\"/cloud-file-%07zu.dat\",\"path_lower\":\"/cloud-file-%07zu.dat\","
                                        "\"id\":\"id:%07zu\",\"size\":%zu,\"client_modified\":\"2024-01-02T03:04:05Z\"}",
                                        i == offset ? "" : ",", i, i, i, i, i * 13);
            body.append(entry, static_cast<size_t>(n));
        }
        body += "],\"cursor\":\"" + std::to_string(end) + "\",\"has_more\":" + (end < entries ? "true" : "false") + "}";
        quilltest::FakeHttpService::Response response;
        response.body = std::move(body);
        return response;
    };
    fake.http().route("/2/files/list_folder", [page](const quilltest::FakeHttpService::Request&) { return page(0); });
    fake.http().route("/2/files/list_folder/continue", [page, entries](const quilltest::FakeHttpService::Request& request) {
        const size_t at = request.body.find("\"cursor\"");
        const size_t digits = request.body.find_first_of("0123456789", at);
        return page(digits == std::string::npos ? entries : std::stoul(request.body.substr(digits)));
    });
    quilltest::ScopedEnvironment environment({{"QUILLMERE_CA_FILE", fake.http().caFile()},
                             {"QUILLMERE_DROPBOX_APP_KEY", "abcdefgh1234567"},
                             {"QUILLMERE_DROPBOX_API_BASE", fake.baseURL()},
                             {"QUILLMERE_DROPBOX_CONTENT_BASE", fake.baseURL()},
                             {"QUILLMERE_DROPBOX_AUTHORIZE_BASE", fake.baseURL()}});
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 7: Dropbox"));
    signInThroughTheSystemBrowser(session, "row 7");
    ASSERT_TRUE(session.waitFor(cloudCount(), 300000)) << tail(session);
    const uint64_t peak = session.peakMemoryBytes();
    RecordProperty("peak_mb", std::to_string(peak / (1024 * 1024)));
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, peakLimit()) << peak / (1024 * 1024) << " MB";
    EXPECT_EQ(session.finish(), 0);
}

// The same listing from Google Drive, in pages of 5,000 (more than the 1,000
// asked for: a server may send any): every page is read into records on the
// listing's worker, never gathered whole.
TEST_F(QuillmereHostileListings, ANearlyMillionEntryGoogleDriveListingStaysWithinBoundedMemory) {
    quilltest::FakeGoogleDriveService fake;
    ASSERT_TRUE(fake.start()) << fake.http().error();
    const size_t entries = cloudEntries();
    fake.http().route("/drive/v3/files", [entries](const quilltest::FakeHttpService::Request& request) {
        const auto token = request.params.find("pageToken");
        const size_t offset = token == request.params.end() ? 0 : std::stoul(token->second);
        const size_t end = std::min(entries, offset + kCloudPage);
        std::string body = "{\"files\":[";
        char entry[320];
        for (size_t i = offset; i < end; ++i) {
            const int n = std::snprintf(entry, sizeof entry,
                                        "%s{\"id\":\"id-%07zu\",\"name\":\"drive-file-%07zu.dat\","
                                        "\"mimeType\":\"application/octet-stream\",\"size\":\"%zu\","
                                        "\"modifiedTime\":\"2024-01-02T03:04:05.000Z\",\"trashed\":false}",
                                        i == offset ? "" : ",", i, i, i * 13);
            body.append(entry, static_cast<size_t>(n));
        }
        body += "]";
        if (end < entries) body += ",\"nextPageToken\":\"" + std::to_string(end) + "\"";
        body += "}";
        return quilltest::FakeHttpService::jsonResponse(body);
    });
    quilltest::ScopedEnvironment environment(fake.applicationSettings());
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 9: Google Drive"));
    signInThroughTheSystemBrowser(session, "row 9");
    ASSERT_TRUE(session.waitFor(cloudCount(), 300000)) << tail(session);
    EXPECT_NE(session.output().find("drive-file-0000000.dat"), std::string::npos) << tail(session);
    const uint64_t peak = session.peakMemoryBytes();
    RecordProperty("peak_mb", std::to_string(peak / (1024 * 1024)));
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, peakLimit()) << peak / (1024 * 1024) << " MB";
    EXPECT_EQ(session.finish(), 0);
}

}  // namespace
