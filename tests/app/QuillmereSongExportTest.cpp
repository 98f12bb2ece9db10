// Console sessions of the real executable that upload library songs and
// pictures to a real SFTP server on loopback: the server's browser opens the
// picker's upload-from flow, the marked songs or album pictures are
// uploaded, and the copies exported into the pool are what lands on the
// server and are gone once the uploads have ended.
#include "QuillmereChild.h"
#include "TestContainer.h"
#include "support/ServerProcess.h"
#include "support/SshdServer.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "core/CHostObject.h"
#include "core/CoreArchiveClasses.h"
#include "platform/services/FileManager.h"
#include "transfer/CSFTPHost.h"
#include "transfer/TaskArchiveClasses.h"

namespace {

using quilltest::ConsoleSession;
using quilltest::SshdServer;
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
        registerCoreArchiveClasses();
        registerTaskArchiveClasses();
        auto host = std::make_shared<CSFTPHost>();
        host->setHostType(CHostObject::kHostTypeSFTP);
        host->setHostName("Box");
        host->setHostAddress(ssh.host());
        host->setHostPort(static_cast<uint64_t>(ssh.port()));
        host->setUserName(ssh.user());
        host->setUserPassword(ssh.password());
        host->setLoginType(SFTPLoginType::Password);
        host->setDefaultRemotePath(ssh.sftpPath());
        ASSERT_TRUE(host->coverSaveToFile());
    }
    // The server's browser on "incoming", then its Upload: the picker.
    static void openIncoming(ConsoleSession& session, SshdServer& ssh) {
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.waitFor("row 6: FTP Servers")) << session.output();
        ASSERT_TRUE(session.step("row 6", "row 0: Box")) << session.output();
        ASSERT_TRUE(session.step("row 0", "incoming |")) << session.output() << ssh.log();
        ASSERT_TRUE(session.step("row 0", "old.txt |")) << session.output();  // incoming
        ASSERT_TRUE(session.step("tap Upload", "title: Upload From")) << session.output();
    }
    // After OK: each copy lands on the server as it was when the alert
    // showed, and goes from the pool when its upload ends.
    void expectUploaded(ConsoleSession& session, SshdServer& ssh, const std::map<std::string, std::string>& copies) {
        for (const auto& [name, bytes] : copies) {
            EXPECT_FALSE(bytes.empty()) << name;
            EXPECT_TRUE(waitWhileReading(session, [&] {
                return platform::FileManager::readTextFile(ssh.sftpFilePath("incoming/" + name)) == bytes;
            })) << name << "\n" << session.output() << ssh.log();
        }
        EXPECT_TRUE(waitWhileReading(session, [&] { return poolCopies().empty(); })) << session.output();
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
    ASSERT_TRUE(session.step("tap Music Library", "Songs | 2")) << session.output();
    ASSERT_TRUE(session.step("tap Songs | 2", "Bravo")) << session.output();
    ASSERT_TRUE(session.step("tap Select All", "Unselect All")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "The files were added to the uploads.", 60000)) << session.output();
    // The copies as they were when the alert showed.
    const auto copies = poolCopies();
    ASSERT_EQ(copies.size(), 2u) << session.output();
    ASSERT_TRUE(copies.count("Alpha.m4a") && copies.count("Bravo.mp3"));
    ASSERT_TRUE(session.step("alert OK", "title: incoming")) << session.output();
    expectUploaded(session, ssh, copies);
}

// An album page of the picker selects from the first tap: two of its three
// pictures are uploaded, the third stays out.
TEST_F(QuillmereLibraryExport, PicturesOfAnAlbumUploadedFromAnSftpFolderThroughThePicker) {
    const std::string album = containerRoot() + "/PhotoLibrary/Trip/";
    fs::create_directories(album);
    images::writeFile(album + "a.png", images::pngBytes(images::filled(16, 12, images::kRed)));
    images::writeFile(album + "b.png", images::pngBytes(images::filled(16, 12, images::kGreen)));
    images::writeFile(album + "c.jpg", images::jpegBytes(images::filled(16, 12, images::kBlue)));
    // One time for all three: the grid orders them by name.
    for (const char* name : {"b.png", "c.jpg"}) fs::last_write_time(album + name, fs::last_write_time(album + "a.png"));
    SshdServer ssh;
    QUILL_START_SERVER(ssh);
    saveHost(ssh);
    ConsoleSession session(containerRoot());
    openIncoming(session, ssh);
    ASSERT_TRUE(session.step("tap Photo Albums", "row 0: Trip | 3")) << session.output();
    ASSERT_TRUE(session.step("tap Trip | 3", "tile 2:")) << session.output();
    ASSERT_TRUE(session.step("tap tile 1: b.png", "tile 1: b.png (selected)")) << session.output();
    ASSERT_TRUE(session.step("tap tile 0: a.png", "tile 0: a.png (selected)")) << session.output();
    ASSERT_TRUE(session.step("tap Upload", "The files were added to the uploads.", 60000)) << session.output();
    const auto copies = poolCopies();
    ASSERT_EQ(copies.size(), 2u) << session.output();
    ASSERT_TRUE(copies.count("a.png") && copies.count("b.png")) << session.output();
    ASSERT_TRUE(session.step("alert OK", "title: incoming")) << session.output();
    expectUploaded(session, ssh, copies);
    EXPECT_FALSE(fs::exists(ssh.sftpFilePath("incoming/c.jpg")));
}

}  // namespace
