// Console sessions of the real executable that upload library songs and
// pictures to a real SFTP or FTP server on loopback: the server's browser
// opens the picker's upload-from flow, the marked songs or album pictures
// are uploaded, and the copies exported into the pool are what lands on the
// server and are gone once the uploads have ended.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"
#include "support/SshdServer.h"
#include "support/VsftpdServer.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/CHostObject.h"
#include "platform/imaging/ImageSource.h"
#include "platform/services/FileManager.h"
#include "transfer/CFTPHost.h"
#include "transfer/CSFTPHost.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::SshdServer;
using quilltest::VsftpdServer;
namespace fs = std::filesystem;
namespace images = quilltest::images;

class QuillmereLibraryExport : public quilltest::TestContainer {
protected:
    void putSong(const std::string& name, const std::string& title, images::SongCodec codec) {
        const std::string path = containerRoot() + "/MusicLibrary/" + name;
        fs::create_directories(fs::path(path).parent_path());
        images::SongOptions options;
        options.codec = codec;
        images::writeSong(path, 1, options, {{{"title", title}}, {}});
    }
    // The files of the export pool by name, with their bytes.
    std::map<std::string, std::string> poolCopies() const {
        std::map<std::string, std::string> copies;
        const fs::path pool = containerRoot() + "/Library/Caches/photoAndMusic";
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(pool, error))
            if (entry.is_regular_file())
                copies[entry.path().filename().string()] =
                    platform::FileManager::readTextFile(entry.path().string()).value_or("");
        return copies;
    }
    // The server as the saved host "Box", with a file in "incoming".
    static void saveHost(SshdServer& ssh) {
        ASSERT_TRUE(ssh.writeFile("incoming/old.txt", "old"));
        auto host = std::make_shared<CSFTPHost>();
        host->setHostType(CHostObject::kHostTypeSFTP);
        host->setLoginType(SFTPLoginType::Password);
        host->setDefaultRemotePath(ssh.sftpPath());
        saveAs(host, ssh);
    }
    static void saveHost(VsftpdServer& ftp) {
        ASSERT_TRUE(ftp.writeHomeFile("incoming/old.txt", "old"));
        auto host = std::make_shared<CFTPHost>();
        host->setHostType(CHostObject::kHostTypeFTP);
        saveAs(host, ftp);
    }
    template <class Server>
    static void saveAs(const std::shared_ptr<CHostServerRecord>& host, Server& server) {
        host->setHostName("Box");
        host->setHostAddress(server.host());
        host->setHostPort(static_cast<uint64_t>(server.port()));
        host->setUserName(server.user());
        host->setUserPassword(server.password());
        ASSERT_TRUE(host->coverSaveToFile());
    }
    // Where a file of "incoming" lands on this machine.
    static std::string landed(SshdServer& ssh, const std::string& name) { return ssh.sftpFilePath("incoming/" + name); }
    static std::string landed(VsftpdServer& ftp, const std::string& name) { return ftp.homeFilePath("incoming/" + name); }
    // The server's browser on "incoming", then its Upload: the picker.
    template <class Server>
    static void openIncoming(ConsoleSession& session, Server& server) {
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
        ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
        ASSERT_TRUE(session.step("row 0", "incoming |")) << session.output() << server.log();
        ASSERT_TRUE(session.step("row 0", "old.txt |")) << session.output();  // incoming
        ASSERT_TRUE(session.step("tap Upload", "title: Upload From")) << session.output();
    }
    // After OK: each copy lands on the server as it was when the alert
    // showed, and goes from the pool when its upload ends.
    template <class Server>
    void expectUploaded(ConsoleSession& session, Server& server, const std::map<std::string, std::string>& copies) {
        for (const auto& [name, bytes] : copies) {
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_TRUE(waitWhileReading(session, [&] {
                return platform::FileManager::readTextFile(landed(server, name)) == bytes;
            })) << name << "\n" << session.output() << server.log();
        }
        EXPECT_TRUE(waitWhileReading(session, [&] { return poolCopies().empty(); })) << session.output();
    }
    // From the server's "incoming": Photo Albums, an album of two PNG
    // pictures and a JPEG, whose page selects from the first tap; the two
    // PNGs uploaded. What lands is the pool copies as the alert found them,
    // and decodes to the originals' pixels; the JPEG stays out.
    template <class Server>
    void uploadTwoPicturesOfAnAlbum(Server& server) {
        const std::string album = containerRoot() + "/PhotoLibrary/Trip/";
        fs::create_directories(album);
        // Every pixel its own: a copy that is cut, turned or re-encoded shows.
        std::vector<uint32_t> pixels;
        for (uint32_t i = 0; i < 12; ++i) pixels.push_back(platform::rgba(uint8_t(20 * i), uint8_t(255 - 20 * i), uint8_t(i * i)));
        std::map<std::string, platform::Bitmap> originals{{"a.png", images::bitmapOf(4, 3, pixels)}};
        std::reverse(pixels.begin(), pixels.end());
        originals.emplace("b.png", images::bitmapOf(4, 3, pixels));
        for (const auto& [name, bitmap] : originals) images::writeFile(album + name, images::pngBytes(bitmap));
        images::writeFile(album + "c.jpg", images::jpegBytes(images::filled(4, 3, images::kBlue)));
        // One time for all three: the grid orders them by name.
        for (const char* name : {"b.png", "c.jpg"}) fs::last_write_time(album + name, fs::last_write_time(album + "a.png"));
        saveHost(server);
        ConsoleSession session(containerRoot());
        openIncoming(session, server);
        // Asked first, as from the home menu: nothing is stored yet.
        ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
        ASSERT_TRUE(session.step("alert OK", "row 0: Trip | 3")) << session.output();
        ASSERT_TRUE(session.step("tap Trip | 3", "tile 2:")) << session.output();
        ASSERT_TRUE(session.step("tap tile 1: b.png", "tile 1: b.png (marked)")) << session.output();
        ASSERT_TRUE(session.step("tap tile 0: a.png", "tile 0: a.png (marked)")) << session.output();
        // The uploads' log-ins wait until the pool has been read: a fast
        // upload would otherwise take its copy away first.
        server.holdNewSessions(true);
        ASSERT_TRUE(session.step("tap Upload", "The files were added to the uploads.", 60000)) << session.output();
        const auto copies = poolCopies();
        server.holdNewSessions(false);
        ASSERT_EQ(copies.size(), 2u) << session.output();
        ASSERT_TRUE(copies.count("a.png") && copies.count("b.png")) << session.output();
        // OK closes the picker: the server's folder is on top again.
        ASSERT_TRUE(session.step("alert OK", "title: incoming")) << session.output();
        EXPECT_EQ(session.sinceLastCommand().find("Upload From"), std::string::npos) << session.output();
        expectUploaded(session, server, copies);
        for (const auto& [name, original] : originals) {
            auto source = platform::ImageSource::createWithPath(landed(server, name));
            ASSERT_TRUE(source) << name;
            const auto decoded = source->createImageAtIndex(0);
            ASSERT_TRUE(decoded) << name;
            ASSERT_EQ(decoded->width(), original.width()) << name;
            ASSERT_EQ(decoded->height(), original.height()) << name;
            for (int y = 0; y < original.height(); ++y)
                for (int x = 0; x < original.width(); ++x)
                    EXPECT_EQ(decoded->pixel(x, y), original.pixel(x, y)) << name << " at " << x << "," << y;
        }
        EXPECT_FALSE(fs::exists(landed(server, "c.jpg")));
        EXPECT_EQ(session.finish(), 0) << session.output();
    }
    static bool waitWhileReading(ConsoleSession& session, const std::function<bool()>& condition) {
        for (int waited = 0; waited < 60000; waited += 200) {
            if (condition()) return true;
            session.waitFor("\x01", 200);
        }
        return condition();
    }
};

TEST_F(QuillmereLibraryExport, SongsOfTheLibraryUploadedFromAnSftpFolderThroughThePicker) {
    putSong("a.m4a", "Alpha", images::SongCodec::aac);
    putSong("b.mp3", "Bravo", images::SongCodec::mp3);
    SshdServer ssh;
    QUILL_START_SERVER(ssh);
    saveHost(ssh);
    ConsoleSession session(containerRoot());
    openIncoming(session, ssh);
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "Songs | 2")) << session.output();
    ASSERT_TRUE(session.step("tap Songs | 2", "Bravo")) << session.output();
    ASSERT_TRUE(session.step("tap Select All", "Unselect All")) << session.output();
    ssh.holdNewSessions(true);
    ASSERT_TRUE(session.step("tap Upload", "The files were added to the uploads.", 60000)) << session.output();
    // The copies as they were when the alert showed.
    const auto copies = poolCopies();
    ssh.holdNewSessions(false);
    ASSERT_EQ(copies.size(), 2u) << session.output();
    ASSERT_TRUE(copies.count("Alpha.m4a") && copies.count("Bravo.mp3"));
    ASSERT_TRUE(session.step("alert OK", "title: incoming")) << session.output();
    expectUploaded(session, ssh, copies);
}

TEST_F(QuillmereLibraryExport, PicturesOfAnAlbumUploadedFromAnSftpFolderThroughThePicker) {
    SshdServer ssh;
    QUILL_START_SERVER(ssh);
    uploadTwoPicturesOfAnAlbum(ssh);
}

TEST_F(QuillmereLibraryExport, PicturesOfAnAlbumUploadedFromAnFtpFolderThroughThePicker) {
    VsftpdServer ftp;
    QUILL_START_SERVER(ftp);
    uploadTwoPicturesOfAnAlbum(ftp);
}

}  // namespace

// Refused at the home menu, the photo and music libraries do not open from
// the picker either: it gives the refusal's message without asking again.
TEST_F(QuillmereLibraryExport, LibrariesTheUserRefusedDoNotOpenFromThePicker) {
    putSong("a.m4a", "Alpha", images::SongCodec::aac);
    fs::create_directories(containerRoot() + "/PhotoLibrary/Trip");
    images::writeFile(containerRoot() + "/PhotoLibrary/Trip/a.png", images::pngBytes(images::filled(4, 3, images::kRed)));
    VsftpdServer ftp;
    QUILL_START_SERVER(ftp);
    saveHost(ftp);
    ConsoleSession session(containerRoot());
    ASSERT_TRUE(session.waitFor("row 1: Photo Albums")) << session.output();
    ASSERT_TRUE(session.step("tap Photo Albums", "Would Like to Access Your Photos")) << session.output();
    ASSERT_TRUE(session.step("alert Don't Allow", "may not use your photos")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: Quillmere Pro")) << session.output();
    ASSERT_TRUE(session.step("tap Music Library", "Would Like to Access Your Music")) << session.output();
    ASSERT_TRUE(session.step("alert Don't Allow", "may not use your music")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: Quillmere Pro")) << session.output();
    openIncoming(session, ftp);
    for (const auto& [row, message] : {std::pair{"Photo Albums", "may not use your photos"},
                                       {"Music Library", "may not use your music"}}) {
        ASSERT_TRUE(session.step(std::string("tap ") + row, message)) << session.output();
        EXPECT_EQ(session.sinceLastCommand().find("Would Like to Access"), std::string::npos) << session.output();
        ASSERT_TRUE(session.step("alert OK", "title: Upload From")) << session.output();
    }
    EXPECT_EQ(session.finish(), 0) << session.output();
    EXPECT_EQ(session.output().find("title: Photo Albums"), std::string::npos) << session.output();
}
