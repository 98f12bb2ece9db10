// The export coordinator and its exporter with photo-library items: files
// in their formats and GUID folders, the order of exports and of the
// delivery, items that join a running batch, failures with their codes
// (names refused or too long, no space, a failed write, a video without a
// session), the mdat cut of hand-built movies, pool deletion and durations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ExportTestSupport.h"
#include "ImageFixtures.h"
#include "TestContainer.h"
#include "core/CStorageSpaceManager.h"
#include "core/CoreHooks.h"
#include "platform/ui/UIAlertView.h"
#include "media/ALAssetRepresentation.h"
#include "media/CAlbumAssetItem.h"
#include "media/MPMediaItem.h"
#include "media/IMAssetExportCommunication.h"
#include "media/PHImageManager.h"
#include "platform/imaging/MediaDemuxSession.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/Timer.h"
#include "platform/imaging/AVAssetExportSession.h"
#include "platform/services/UserDefaults.h"
#include "transfer/ExportPool.h"

namespace {

namespace img = quilltest::images;
namespace fs = std::filesystem;
using platform::RunLoop;

using quilltest::DeliveredExport;

// A photo library whose picture answers the test gives, in the order asked.
class HeldImageManager : public PHImageManager {
public:
    // Keeps the request open: path and handler go into the two lists and nothing is answered, so
    // the export stays in progress until the test calls answer(). The request number returned is
    // the new length, 1 for the first request, while answer() counts from 0.
    int32_t requestImageForAsset(const std::shared_ptr<PHAsset>& asset, platform::Size, PHImageContentMode,
                                 const PHImageRequestOptions&, ResultHandler handler) override {
        // startExport() runs the export on a thread of its own while the test polls from the main
        // thread. Both lists grow under one lock, so index i in one always belongs to index i in
        // the other.
        std::lock_guard lock(mutex);
        asked.push_back(asset->path());
        handlers.push_back(std::move(handler));
        return int32_t(asked.size());
    }
    // Takes the lock because runUntil() polls it while a request may be arriving on another
    // thread.
    size_t askedCount() {
        std::lock_guard lock(mutex);
        return asked.size();
    }
    // Answers request i on the main thread with a small red picture.
    void answer(size_t i) {
        // The handler is copied out and called after the lock is released. A next request made
        // from inside the handler locks the same mutex, which is not recursive, so holding it
        // across the call would deadlock.
        ResultHandler handler;
        {
            std::lock_guard lock(mutex);
            // at() throws when request i has not come yet, so a test first waits for askedCount()
            // to be greater than i.
            handler = handlers.at(i);
        }
        handler(platform::UIImage::imageWithCGImage(std::make_shared<platform::Bitmap>(img::filled(4, 4, img::kRed))),
                PHImageResultInfo{});
    }
    // Guards the two lists below. The order test reads asked without it, but only after the last
    // answer, when no further request is due.
    std::mutex mutex;
    std::vector<std::string> asked;
    std::vector<ResultHandler> handlers;
};

// Gives each test a container with a source folder and a recorder set as the coordinator's
// delegate. Tests start exports with startExport() when they must act in the middle of a batch, or
// with exportAll() when only the delivery matters, and then read the recorded batches by item
// index.
class IMAssetExportCommunicationTest : public quilltest::TestContainer {
protected:
    // The base set-up comes first, because the source folder lies under containerRoot(). The
    // delegate is in place before any export starts, so no delivery can be missed.
    void SetUp() override {
        TestContainer::SetUp();
        receiver = std::make_shared<quilltest::ExportRecorder>();
        coordinator = IMAssetExportCommunication::sharedExportCommunication();
        coordinator->setDelegate(receiver);
        fs::create_directories(library());
    }
    std::string library() const { return containerRoot() + "/library"; }

    // An item of the file; `video` marks the item and its asset, unless the
    // asset is said to be a picture all the same.
    static std::shared_ptr<CAlbumAssetItem> item(const std::string& path, bool video = false,
                                                 bool assetIsPicture = false) {
        // Only describes a file and creates none, so a test can pass a path that cannot exist,
        // such as an empty one or one with a name of 300 letters. The 8 by 8 size is fixed and
        // need not match the file's real picture.
        PHAsset::Properties p;
        p.localIdentifier = path;
        p.path = path;
        // With both flags true the item says video and its asset says picture. That mismatch is
        // what the "video without a session" case needs.
        p.mediaType = video && !assetIsPicture ? PHAsset::PHAssetMediaTypeVideo : PHAsset::PHAssetMediaTypeImage;
        p.pixelWidth = 8;
        p.pixelHeight = 8;
        auto made = std::make_shared<CAlbumAssetItem>();
        made->setLibAsset(std::make_shared<PHAsset>(p));
        made->setIsVideo(video);
        return made;
    }
    // Writes the file before the item is made. The same name given twice overwrites the first
    // file, so pictures of one batch need different names.
    std::shared_ptr<CAlbumAssetItem> picture(const std::string& name, const std::vector<uint8_t>& bytes) {
        img::writeFile(library() + "/" + name, bytes);
        return item(library() + "/" + name);
    }

    // Returns once the exporting call has returned, not once the batch is delivered. With
    // HeldImageManager installed, the test regains control while the first picture is still
    // awaited.
    void startExport(const std::vector<ExportObject>& items) { quilltest::startExportInBackground(items); }
    // Returns the next batch delivered to the receiver, or an empty vector after the time limit.
    // Callers therefore assert the size before they index the result.
    std::vector<DeliveredExport> exportAll(const std::vector<ExportObject>& items) {
        return quilltest::exportAndWait(*receiver, items);
    }

    static std::string magicOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The array starts zeroed, so a missing or short file leaves zeros behind and ends up as
        // "other" instead of matching leftover memory.
        char head[12] = {};
        in.read(head, sizeof head);
        if (std::memcmp(head, "\x89PNG", 4) == 0) return "png";
        if (std::memcmp(head, "\xff\xd8\xff", 3) == 0) return "jpeg";
        // In these containers the first four bytes are a size, so the type and brand are compared
        // from offset 4. Their eight characters end exactly at the twelfth byte read.
        if (std::memcmp(head + 4, "ftypheic", 8) == 0) return "heic";
        if (std::memcmp(head + 4, "ftypqt  ", 8) == 0) return "mov";
        return "other";
    }
    // The delivered file lies alone in a GUID folder directly in the pool.
    static void expectInOwnPoolFolder(const std::string& path) {
        const fs::path file(path);
        // The expected shape is pool/GUID/file, so two steps up from the file must give the pool
        // itself. A file placed loose in the pool, or one folder deeper, fails here.
        EXPECT_EQ(file.parent_path().parent_path().string(), ExportPool::poolPath());
        // A GUID in text form is 32 hexadecimal digits and 4 hyphens, 36 characters. Only the
        // length is checked.
        EXPECT_EQ(file.parent_path().filename().string().size(), 36u) << path;
        // Counts every entry of the folder, so a temporary file left beside the copy would also be
        // noticed.
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
    }

    std::shared_ptr<quilltest::ExportRecorder> receiver;
    std::shared_ptr<IMAssetExportCommunication> coordinator;
};

// Each picture is exported as a batch of its own, and the result is judged by its first bytes and
// not by its name, since the two may differ: "e.gif" must hold JPEG data. Of these cases, the JPEG
// setting changes only the HEIC picture, which then also changes its name, from "a.HEIC" to
// "a.jpg".
TEST_F(IMAssetExportCommunicationTest, PicturesAndVideosAreWrittenInTheFormatTheSettingsChoose) {
    const auto red = img::filled(8, 8, img::kRed);
    img::writeVideo(library() + "/clip.mp4", 1, 32, 32);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool photoFormatJpeg;
        const char* writtenName;
        const char* kind;
    } cases[] = {
        {"a.HEIC", img::heicBytes(red), true, "a.jpg", "jpeg"},
        {"b.HEIC", img::heicBytes(red), false, "b.HEIC", "heic"},
        {"c.JPG", img::jpegBytes(red), false, "c.JPG", "jpeg"},
        {"d.png", img::pngBytes(red), true, "d.png", "png"},
        // Kinds no encoder writes go out as JPEG under their own names.
        {"e.gif", img::gifBytes(8, 8, {{0, 0, 8, 8, 0}}), false, "e.gif", "jpeg"},
        {"f.bmp", img::bmpBytes(red), false, "f.bmp", "jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before every batch, so the value of one case cannot carry over into the next.
        platform::UserDefaults::standard().setBool("PhotoFormat", c.photoFormatJpeg);
        const auto result = exportAll({ExportObject::withAlbumItem(picture(c.name, c.bytes))});
        ASSERT_EQ(result.size(), 1u);
        ASSERT_FALSE(result[0].error) << result[0].code;
        ASSERT_TRUE(result[0].path);
        EXPECT_EQ(fs::path(*result[0].path).filename().string(), c.writtenName);
        EXPECT_EQ(magicOf(*result[0].path), c.kind);
        expectInOwnPoolFolder(*result[0].path);
        const auto back = platform::UIImage::imageWithContentsOfFile(*result[0].path);
        ASSERT_TRUE(back);
        // The wide tolerance of 40 allows for the colour shift of lossy JPEG and HEIC coding.
        // Pixel (4, 4) lies inside the 8 by 8 picture, away from its border.
        EXPECT_TRUE(img::near(back->CGImage()->pixel(4, 4), img::kRed, 40));
    }

    // A picture the preview already loaded is written from that picture.
    auto loaded = picture("g.png", img::pngBytes(red));
    // The file is red and the loaded picture blue, so the colour of the exported copy tells which
    // of the two was written.
    loaded->setAssetImage(platform::UIImage::imageWithCGImage(std::make_shared<platform::Bitmap>(img::filled(8, 8, img::kBlue))));
    auto result = exportAll({ExportObject::withAlbumItem(loaded)});
    ASSERT_EQ(result.size(), 1u);
    ASSERT_TRUE(result[0].path);
    EXPECT_TRUE(img::near(platform::UIImage::imageWithContentsOfFile(*result[0].path)->CGImage()->pixel(4, 4), img::kBlue));

    // A video is copied into a QuickTime movie under its own name.
    result = exportAll({ExportObject::withAlbumItem(item(library() + "/clip.mp4", true))});
    ASSERT_EQ(result.size(), 1u);
    ASSERT_FALSE(result[0].error) << result[0].code;
    // The name stays "clip.mp4" although the contents are a QuickTime movie, so the extension does
    // not tell the container format here.
    EXPECT_EQ(fs::path(*result[0].path).filename().string(), "clip.mp4");
    EXPECT_EQ(magicOf(*result[0].path), "mov");
    // Opening the copy shows that it can be read as a movie, which the twelve bytes checked before
    // cannot.
    EXPECT_TRUE(platform::MediaDemuxSession::open(*result[0].path));
    expectInOwnPoolFolder(*result[0].path);
}

// The first item goes first, the others from the last back; the delivery
// keeps the items' order and takes in the items given meanwhile.
TEST_F(IMAssetExportCommunicationTest, ExportOrderDeliveryOrderAndItemsJoiningARunningBatch) {
    auto manager = std::make_shared<HeldImageManager>();
    // Installed before the first export, so that every picture request of the batch is held by the
    // test.
    owner().install<PHImageManager>(manager);
    const auto bytes = img::pngBytes(img::filled(4, 4, img::kRed));
    std::vector<ExportObject> first;
    for (const char* name : {"1.png", "2.png", "3.png"}) first.push_back(ExportObject::withAlbumItem(picture(name, bytes)));
    startExport(first);
    // No waiting is needed: the first request is made before the exporting call returns, and
    // startExport() waits for that return.
    ASSERT_EQ(manager->askedCount(), 1u);
    EXPECT_TRUE(coordinator->isWorking());
    // One, although three items were given: items still waiting for their turn are not counted.
    EXPECT_EQ(coordinator->communicatingCount(), 1);
    // Joins while "1.png" is still unanswered, so the waiting items become 2, 3, 4, 5. A new batch
    // would instead give a second delivery, which the size check of the batches rules out.
    startExport({ExportObject::withAlbumItem(picture("4.png", bytes)), ExportObject::withAlbumItem(picture("5.png", bytes))});
    EXPECT_EQ(manager->askedCount(), 1u);  // one exporter at a time
    for (size_t i = 0; i < 5; ++i) {
        // The next request may follow the previous answer with a delay, so each round waits for
        // its own request before it answers it.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return manager->askedCount() > i; }, 10.0));
        // Checked before every answer, the last included: nothing is delivered while an item is
        // still open.
        EXPECT_TRUE(receiver->batches.empty());
        manager->answer(i);
    }
    // With 1 already running, the waiting list is 2, 3, 4, 5 and is taken from its end, which
    // gives 5, 4, 3, 2.
    const std::vector<std::string> order = {"1.png", "5.png", "4.png", "3.png", "2.png"};
    ASSERT_EQ(manager->asked.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(fs::path(manager->asked[i]).filename(), order[i]);
    // Read straight after the last answer without running the loop again, so the delivery has to
    // happen within that answer.
    ASSERT_EQ(receiver->batches.size(), 1u);
    ASSERT_EQ(receiver->batches[0].size(), 5u);
    // Position i must hold the file named i + 1: "5.png" was exported second but is delivered
    // last.
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(receiver->batches[0][i].path);
        EXPECT_EQ(fs::path(*receiver->batches[0][i].path).filename(), std::to_string(i + 1) + ".png");
    }
    EXPECT_FALSE(coordinator->isWorking());
    EXPECT_EQ(coordinator->communicatingCount(), 0);
}

// One batch mixes a good picture with nine items that fail at different stages. Each item must
// come back at its own index with its own code, and the failures must not keep the good one from
// being written. In the table, code -1 stands for success, and hasPath says whether the task still
// carries a target path.
TEST_F(IMAssetExportCommunicationTest, FailuresEndTheirTasksWithTheirCodesAndTheBatchGoesOn) {
    const auto bytes = img::pngBytes(img::filled(4, 4, img::kRed));
    // With ".png" the name is 304 bytes long, above the 255 bytes that common file systems allow
    // for one name.
    const std::string longName(300, 'n');
    img::writeFile(library() + "/broken.png", {1, 2, 3, 4});
    // Results are matched to this table by index, and the checks at the end use the fixed
    // positions 0, 7 and 8 onwards. A case added or moved must keep them right: 0 is the good
    // picture, 7 the long name, and those after it have target paths where no file may exist.
    const struct {
        const char* what;
        ExportObject item;
        bool hasPath;
        int32_t code;
    } cases[] = {
        {"good", ExportObject::withAlbumItem(picture("good.png", bytes)), true, -1},
        {"name \"\"", ExportObject::withAlbumItem(item("")), false, 0},
        {"name \".\"", ExportObject::withAlbumItem(item(library() + "/.")), false, 0},
        {"name \"..\"", ExportObject::withAlbumItem(item(library() + "/..")), false, 0},
        {"name \"/\"", ExportObject::withAlbumItem(item("/")), false, 0},
        {"no asset", ExportObject::withAlbumItem(std::make_shared<CAlbumAssetItem>()), false, 0},
        {"another kind", ExportObject{nullptr, nullptr, std::make_shared<int>(1)}, false, 0},
        // Too long for a file name: refused when its exporter starts, the
        // path kept so that the failure can be named.
        {"300 bytes", ExportObject::withAlbumItem(item(library() + "/" + longName + ".png")), true, 3},
        {"undecodable", ExportObject::withAlbumItem(item(library() + "/broken.png")), true, 5},
        {"video without a session", ExportObject::withAlbumItem(item(library() + "/good.png", true, true)), true, 3},
    };
    std::vector<ExportObject> items;
    for (const auto& c : cases) items.push_back(c.item);
    const auto result = exportAll(items);
    // Refused items stay in the delivery instead of being dropped. Without this the comparison by
    // index would pair results with the wrong cases.
    ASSERT_EQ(result.size(), std::size(cases));
    for (size_t i = 0; i < result.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(result[i].error, cases[i].code >= 0);
        // The code is compared for failures only; what a successful task reports as its code is
        // left open.
        if (cases[i].code >= 0) {
            EXPECT_EQ(result[i].code, cases[i].code);
        }
        EXPECT_EQ(result[i].path.has_value(), cases[i].hasPath);
    }
    EXPECT_EQ(fs::path(*result[7].path).filename().string(), longName + ".png");
    // Only the good copy is left in the pool; failed ones leave their empty
    // GUID folders for the task centre's sweep.
    EXPECT_TRUE(fs::exists(*result[0].path));
    // Starts at 8 because index 7 holds the overlong name: this form of fs::exists throws when the
    // system refuses the path for any reason other than the file not being there.
    for (size_t i = 8; i < result.size(); ++i) EXPECT_FALSE(fs::exists(*result[i].path));
}

// A write that fails is a failed export, not a success without a file.
TEST_F(IMAssetExportCommunicationTest, AFailedWriteFailsTheTaskWithCode5) {
    auto manager = std::make_shared<HeldImageManager>();
    owner().install<PHImageManager>(manager);
    startExport({ExportObject::withAlbumItem(picture("p.png", img::pngBytes(img::filled(4, 4, img::kRed))))});
    // The request is out at this point, and the GUID folder was made before it. That leaves a gap
    // between choosing the target and writing it, in which the folder can be removed.
    ASSERT_EQ(manager->askedCount(), 1u);
    // The GUID folder is gone by the time the picture comes.
    for (const auto& entry : fs::directory_iterator(ExportPool::poolPath())) fs::remove_all(entry.path());
    manager->answer(0);
    // The delivery has arrived by the time answer() returns, so no run loop is needed here.
    ASSERT_EQ(receiver->batches.size(), 1u);
    ASSERT_EQ(receiver->batches[0].size(), 1u);
    EXPECT_TRUE(receiver->batches[0][0].error);
    EXPECT_EQ(receiver->batches[0][0].code, 5);
}

// Library/Caches renamed and a link to an outside tree (with the export's own
// folder names) put in its place while the picture is on its way: the
// picture is never written through the link; it lands in the container or
// the export fails.
TEST_F(IMAssetExportCommunicationTest, APictureIsNeverWrittenThroughALinkPutInTheCachesPlace) {
    auto manager = std::make_shared<HeldImageManager>();
    owner().install<PHImageManager>(manager);
    startExport({ExportObject::withAlbumItem(picture("p.png", img::pngBytes(img::filled(4, 4, img::kRed))))});
    ASSERT_EQ(manager->askedCount(), 1u);
    // The name of the GUID folder is only known once the export has made it, so it is read from
    // the pool while the picture is held back.
    std::vector<std::string> guids;
    for (const auto& entry : fs::directory_iterator(ExportPool::poolPath())) guids.push_back(entry.path().filename());
    ASSERT_EQ(guids.size(), 1u);
    const std::string outside = quilltest::makeTempFolder("quill-outside");
    const std::string pool = fs::path(ExportPool::poolPath()).filename();
    // The outside tree repeats pool and GUID folder, so the path chosen earlier leads to an
    // existing folder once the link is in place. Without it a write through the link would fail
    // merely for want of a folder, and the test would prove nothing.
    fs::create_directories(outside + "/" + pool + "/" + guids[0]);
    img::writeFile(outside + "/" + pool + "/" + guids[0] + "/victim.txt", {'k'});
    // Taken after the outside tree is complete and before the link exists, so any later difference
    // comes from the export. The file in it makes a deletion visible as well as an addition.
    const auto before = quilltest::treeSnapshot(outside);
    const std::string caches = containerRoot() + "/Library/Caches";
    fs::rename(caches, caches + ".moved");
    fs::create_directory_symlink(outside, caches);

    manager->answer(0);
    ASSERT_EQ(receiver->batches.size(), 1u);
    ASSERT_EQ(receiver->batches[0].size(), 1u);
    // Compared before the outcome is looked at, because the outside tree must be unchanged whether
    // the export succeeded or failed.
    EXPECT_EQ(quilltest::treeSnapshot(outside), before);
    // Both outcomes are accepted. A success must name a file that really exists, since canonical()
    // throws otherwise.
    if (!receiver->batches[0][0].error) {
        ASSERT_TRUE(receiver->batches[0][0].path);
        const std::string written = fs::canonical(*receiver->batches[0][0].path);
        // A match at position 0 means the path starts with the container's. Links are resolved on
        // both sides, and the slash at the end keeps a neighbour such as "root-outside" from
        // passing as "root".
        EXPECT_EQ(written.rfind(fs::canonical(containerRoot()).string() + "/", 0), 0u) << written;
    }
    quilltest::removeTree(outside);
}

// Without space every item fails at once on the starting thread; ten
// thousand of them end in one delivery without nesting a call per item.
// The low-space alert is shown once for them all.
TEST_F(IMAssetExportCommunicationTest, TenThousandImmediateFailuresEndInOneDelivery) {
    // Free space is reported as 0 bytes, which makes every export end at once with code 8.
    owner().install(std::make_shared<CStorageSpaceManager>([] { return uint64_t(0); }));
    // Asked on the exporting thread, counted on the main thread.
    std::atomic<int64_t> lowSpaceAlerts{0};
    // The three functions count the alerts known under a name, register one, and make one. They
    // hold the counter by reference, so they may be called only while this test body is running.
    CoreHooks::change([&](CoreHooks& hooks) {
        hooks.alertRegister = {[&](const std::string& user) -> int64_t {
                                   // Gives back the number registered so far, so whoever asks
                                   // before showing an alert sees 0 the first time and 1
                                   // afterwards.
                                   return user == CStorageSpaceManager::kAlertUserObject ? lowSpaceAlerts.load() : 0;
                               },
                               [&](std::shared_ptr<platform::UIAlertView>, const std::string& user) {
                                   if (user == CStorageSpaceManager::kAlertUserObject) ++lowSpaceAlerts;
                                   return true;
                               },
                               [](const std::string& title, const std::string& message, const std::string& button) {
                                   return std::make_shared<platform::UIAlertView>(
                                       title, message, std::weak_ptr<platform::UIAlertViewDelegate>(), button);
                               }};
    });
    auto one = picture("p.png", img::pngBytes(img::filled(4, 4, img::kRed)));
    std::vector<ExportObject> items(10000, ExportObject::withAlbumItem(one));
    // Distinct items, as a selection holds.
    for (auto& i : items) i = ExportObject::withAlbumItem(item(one->libAsset()->path()));
    const auto result = exportAll(items);
    ASSERT_EQ(result.size(), 10000u);
    for (const auto& r : result) {
        EXPECT_TRUE(r.error);
        EXPECT_EQ(r.code, 8);
        // Stops at the first wrong code, so that a failure does not print thousands of equal
        // messages.
        if (r.code != 8) break;
    }
    EXPECT_FALSE(coordinator->isWorking());
    // Lets the work still queued on the main thread finish before counting; a second alert on its
    // way would otherwise be missed.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(lowSpaceAlerts.load(), 1);
}

TEST_F(IMAssetExportCommunicationTest, OneCoordinatorAtTwoFirstUses) {
    // SetUp has already made the shared coordinator. It is ended here so that both threads race
    // for the first use instead of just fetching the existing one.
    owner().end<IMAssetExportCommunication>();
    std::shared_ptr<IMAssetExportCommunication> a, b;
    std::thread ta([&] { a = IMAssetExportCommunication::sharedExportCommunication(); });
    std::thread tb([&] { b = IMAssetExportCommunication::sharedExportCommunication(); });
    ta.join();
    tb.join();
    // Compared only after both threads are joined, as each writes its own variable. The check of a
    // also rules out two equal null pointers.
    EXPECT_TRUE(a && a == b);
}

// Hand-built movies: the atoms before mdat are skipped by their sizes and
// exactly the payload is cut out; damage fails and leaves no file.
TEST_F(IMAssetExportCommunicationTest, TheMdatPayloadOfHandBuiltMovies) {
    // Builds a well-formed atom: a four-byte size, highest byte first, then the type and the
    // payload. The size counts its own 8 header bytes, so an empty "free" atom has size 8.
    auto atom = [](const char* type, const std::string& payload) {
        const uint32_t size = uint32_t(payload.size() + 8);
        std::string a = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        return a + type + payload;
    };
    // Writes only the eight header bytes with whatever size it is given, so a case can claim a
    // size that does not match what follows.
    auto header = [](uint32_t size, const char* type) {
        return std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)} + type;
    };
    // The 64-bit size, highest byte first, that follows the type when the 32-bit size is 1. It
    // counts a header of 16 bytes: the "wide" atom with its 4 payload bytes gives 20.
    auto big = [](uint64_t size) {
        std::string s;
        for (int i = 7; i >= 0; --i) s += char(size >> (8 * i));
        return s;
    };
    const std::string ftyp = atom("ftyp", std::string(12, 'f'));  // 20 bytes
    const std::string payload = quilltest::randomBytes(250000, 3);  // more than two chunks
    // The refused sizes break the atom rules in different ways. Size 4 is smaller than the header
    // itself, and size 0 means the atom runs to the end of the file, so no mdat can follow a
    // "free" atom with it. In "payload cut short" the header announces 250000 bytes of payload and
    // 150000 are there.
    const struct {
        const char* what;
        std::string movie;
        std::optional<std::string> result;  // none: failure
    } cases[] = {
        {"ftyp, empty atom, mdat", ftyp + atom("free", "") + atom("mdat", payload) + atom("moov", "m"), payload},
        {"no mdat", ftyp + atom("moov", "mmmm"), std::nullopt},
        {"mdat of size 0 runs to the end", ftyp + header(0, "mdat") + payload, payload},
        {"mdat of 64-bit size", ftyp + header(1, "mdat") + big(payload.size() + 16) + payload + atom("moov", "m"), payload},
        {"atom of 64-bit size skipped", header(1, "wide") + big(20) + "wwww" + atom("mdat", "abc"), std::string("abc")},
        {"mdat of size 4", ftyp + header(4, "mdat") + payload, std::nullopt},
        {"atom of size 0 before mdat", ftyp + header(0, "free") + atom("mdat", "abc"), std::nullopt},
        {"payload cut short", ftyp + header(uint32_t(payload.size() + 8), "mdat") + payload.substr(0, 150000), std::nullopt},
        {"64-bit size cut short", ftyp + header(1, "mdat") + "\0\0", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    const std::string target = containerRoot() + "/audio.mp3";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string movie = containerRoot() + "/movie.mov";
        std::ofstream(movie, std::ios::binary | std::ios::trunc) << c.movie;
        auto exporter = std::make_shared<IMAssetExporter>();
        exporter->setResultUrl(target);
        // Called directly, without the coordinator. It returns the failure text, or nothing on
        // success, which is why the next check compares the negated result with the presence of an
        // expected payload.
        const auto failure = exporter->extractQuicktimeMovie(movie);
        EXPECT_EQ(!failure, c.result.has_value()) << failure.value_or("");
        if (c.result) {
            auto written = platform::FileManager::readFile(target);
            ASSERT_TRUE(written);
            // Compared inside EXPECT_TRUE so that a mismatch does not print 250000 bytes of binary
            // data.
            EXPECT_TRUE(std::string(written->begin(), written->end()) == *c.result);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        // Each case has to start without a target, otherwise the file of an earlier success would
        // spoil the next check that none was left. Removing a file that is not there is no error.
        fs::remove(target);
    }
    auto exporter = std::make_shared<IMAssetExporter>();
    exporter->setResultUrl(target);
    EXPECT_EQ(exporter->extractQuicktimeMovie(containerRoot() + "/missing.mov"), "Couldn't open source file");
    // The folder is not created, while the movie written next is well formed, so the only thing
    // that can fail is opening the destination.
    exporter->setResultUrl(containerRoot() + "/no-folder/audio.mp3");
    std::ofstream(containerRoot() + "/m.mov", std::ios::binary) << atom("mdat", "abc");
    EXPECT_EQ(exporter->extractQuicktimeMovie(containerRoot() + "/m.mov"), "Couldn't open destination file");
}

TEST_F(IMAssetExportCommunicationTest, DeletingFromThePoolTakesTheWholeGuidFolderAndNothingOutside) {
    const auto folder = IMAssetExporter::createDirectoryForRepeatName();
    ASSERT_TRUE(folder);
    const std::string copy = *folder + "/song.m4a";
    std::ofstream(copy) << "x";
    const std::string sibling = platform::Container::cachesPath() + "/photoAndMusicX";
    fs::create_directories(sibling + "/keep");
    const std::string outside = containerRoot() + "/outside.txt";
    std::ofstream(outside) << "x";
    // None of these may delete anything: the pool itself, a neighbouring folder, a path that
    // begins with the pool's but leaves it through "..", and a file outside. The third would pass
    // a plain comparison of the path's beginning.
    for (const std::string& path : {ExportPool::poolPath(), sibling + "/keep", ExportPool::poolPath() + "/../photoAndMusicX/keep", outside})
        IMAssetExportCommunication::deleteFileInExportedPool(path);
    EXPECT_TRUE(fs::exists(ExportPool::poolPath()));
    EXPECT_TRUE(fs::exists(sibling + "/keep"));
    EXPECT_TRUE(fs::exists(outside));
    // The copy survives the call with the pool's own path, so that call does not empty the pool
    // either.
    EXPECT_TRUE(fs::exists(copy));
    // Given the file, the call removes the GUID folder around it, and the pool stays.
    IMAssetExportCommunication::deleteFileInExportedPool(copy);
    EXPECT_FALSE(fs::exists(*folder));
    EXPECT_TRUE(fs::exists(ExportPool::poolPath()));
}

// The first number is padded with a space to two places, as are the minutes after an hour; seconds
// always have two digits. 3661 is 1 hour, 1 minute and 1 second, hence " 1: 1:01". Fractions are
// cut and not rounded, so 59.9 gives 59. Negative, infinite and undefined lengths read as zero.
TEST(IMAssetExportDurationTest, MinutesAndSecondsOrHoursMinutesAndSeconds) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {0, " 0:00"}, {75, " 1:15"}, {59.9f, " 0:59"}, {3600, " 1: 0:00"}, {3661, " 1: 1:01"},
        {36000, "10: 0:00"}, {-5, " 0:00"}, {NAN, " 0:00"}, {INFINITY, " 0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(IMAssetExportCommunication::stringWithVedioAssetDuration(c.seconds), c.text) << c.seconds;
}

// What one exporter reports, in order.
class ExporterRecorder : public IMExportAssetDelegate {
public:
    // Each kind of report has its own list, so the order is kept within a list but not between
    // them: a test can tell that a file and a code were reported, not which came first.
    std::vector<std::string> urls;
    std::vector<int32_t> codes;
    std::vector<float> progress;
    void ExporterExportAssetToURL(IMAssetExporter&, const std::string& url) override { urls.push_back(url); }
    void ExporterExportErrorCode(IMAssetExporter&, int32_t code) override { codes.push_back(code); }
    void ExporterAtProgess(IMAssetExporter&, float value) override { progress.push_back(value); }
};

// Drives single exporters directly, with the recorder in the coordinator's place as their
// delegate. The base fixture still supplies the container and the source folder.
class IMAssetExporterOperationsTest : public IMAssetExportCommunicationTest {
protected:
    // Without an argument the exporter has no target and must decide one itself; with one it
    // writes to exactly that path.
    std::shared_ptr<IMAssetExporter> exporter(std::optional<std::string> target = std::nullopt) {
        auto made = std::make_shared<IMAssetExporter>();
        made->setDelegate(recorder);
        made->setResultUrl(std::move(target));
        return made;
    }
    // Shared by every exporter of a test, so reports pile up across them until the test assigns an
    // empty recorder.
    std::shared_ptr<ExporterRecorder> recorder = std::make_shared<ExporterRecorder>();
};

TEST_F(IMAssetExporterOperationsTest, WithoutATargetTheExporterDecidesOneOrSaysWhyNot) {
    // A picture already loaded by the preview: its target is decided by the
    // photo rule, a GUID folder of the pool with the asset's file name.
    auto shown = picture("seen.png", img::pngBytes(img::filled(4, 4, img::kRed)));
    shown->setAssetImage(platform::UIImage::imageWithCGImage(std::make_shared<platform::Bitmap>(img::filled(4, 4, img::kRed))));
    auto decided = exporter();
    decided->exportAssetAsSourceFormatWithAsset(shown);
    // The report is there as soon as the call returns. If it is not, the message shows the first
    // error code, or -1 when nothing was reported at all.
    ASSERT_EQ(recorder->urls.size(), 1u) << (recorder->codes.empty() ? -1 : recorder->codes.front());
    EXPECT_EQ(fs::path(recorder->urls[0]).filename(), "seen.png");
    expectInOwnPoolFolder(recorder->urls[0]);
    EXPECT_EQ(decided->curImageFormat(), "png");
    EXPECT_EQ(magicOf(recorder->urls[0]), "png");

    // Nothing to name the target after: code 2; a name no file can take: code 3.
    MPMediaItem::Properties noURL;
    noURL.title = "Silent";
    // The three failures go into one list in call order. An item with a title but no URL and an
    // asset with an empty path leave nothing to name a target after, while ".." is a name that
    // cannot become a file.
    exporter()->exportAssetAsSourceFormatWithItem(std::make_shared<MPMediaItem>(noURL));
    exporter()->exportAssetAsSourceFormatWithAsset(item(""));
    exporter()->exportAssetAsSourceFormatWithAsset(item(library() + "/.."));
    EXPECT_EQ(recorder->codes, (std::vector<int32_t>{IMAssetExporter::kErrorNothingToExport,
                                                     IMAssetExporter::kErrorNothingToExport,
                                                     IMAssetExporter::kErrorNoTarget}));
}

// The extension is taken from the path in front of the query, whatever its case: "item.WAV?id=2"
// counts as audio. A missing or unlisted extension gives the "other" kind.
TEST_F(IMAssetExporterOperationsTest, SourceKindsByExtension) {
    const struct {
        const char* url;
        int32_t kind;
    } cases[] = {
        {"ipod-library://item/item.mp3?id=1", IMAssetExporter::kSourceAudio},
        {"ipod-library://item/item.WAV?id=2", IMAssetExporter::kSourceAudio},
        {"assets-library://asset/asset.HEIC?id=3&ext=HEIC", IMAssetExporter::kSourcePictureOrVideo},
        {"file:///a/b.mov", IMAssetExporter::kSourcePictureOrVideo},
        {"file:///a/b.gif", IMAssetExporter::kSourceOther},
        {"file:///a/noextension", IMAssetExporter::kSourceOther},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IMAssetExporter::decideExportSourceTypeWithUrl(std::string(c.url)), c.kind) << c.url;
        // The decision is also stored for the whole class, not per exporter, so the value read
        // here is that of the latest call.
        EXPECT_EQ(IMAssetExporter::exportSourceType(), c.kind) << c.url;
    }
    // Sets the audio kind first, so that "other" after the missing URL is a new decision and not a
    // value that was there before.
    IMAssetExporter::decideExportSourceTypeWithUrl(std::string("file:///a.mp3"));
    EXPECT_EQ(IMAssetExporter::decideExportSourceTypeWithUrl(std::nullopt), IMAssetExporter::kSourceOther);
    IMAssetExporter::decideExportSourceTypeWithUrl(std::string("file:///a.mp3"));
    auto fresh = std::make_shared<IMAssetExporter>();
    EXPECT_EQ(IMAssetExporter::exportSourceType(), IMAssetExporter::kSourceOther) << "a new exporter resets it";
}

// Copies the same 250000 bytes with both chunk sizes and compares contents and progress, then
// tries three copies that must fail. The exporter reports during the call, so the recorder is read
// at once without running the main loop.
TEST_F(IMAssetExporterOperationsTest, RepresentationCopiesWriteTheBytesWithProgressOrFailWithCode9) {
    const std::string source = library() + "/big.raw";
    std::vector<uint8_t> bytes(250000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    img::writeFile(source, bytes);
    const ALAssetRepresentation representation(source);
    auto folder = IMAssetExporter::createDirectoryForRepeatName();
    ASSERT_TRUE(folder);

    struct Case {
        const char* name;
        bool big;
        std::vector<float> progress;
    };
    // Progress is reported after each chunk as the share written. Chunks of 102400 bytes give
    // 102400, 204800 and 250000 of 250000, that is 0.4096, 0.8192 and 1; a chunk of 10 MiB takes
    // the whole file in one step.
    const Case cases[] = {
        {"chunks of 100 KiB", false, {102400.0f / 250000, 204800.0f / 250000, 1.0f}},
        {"one 10 MiB chunk", true, {1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *recorder = ExporterRecorder{};
        // Each case writes to a name of its own, since a target that already exists is refused.
        const std::string target = *folder + "/" + c.name;
        auto copying = exporter(target);
        if (c.big)
            copying->exportAssetTypePhotoOnSubThreadWithBigAssetRepresentation(representation);
        else
            copying->exportAssetTypePhotoOnSubThreadWithAssetRepresentation(representation);
        EXPECT_EQ(recorder->urls, std::vector<std::string>{target});
        EXPECT_EQ(recorder->progress, c.progress);
        auto written = platform::FileManager::readFile(target);
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, bytes);
    }

    // A target that is there is never written over; one that cannot be made,
    // or a source that cannot be read, leaves no file behind.
    *recorder = ExporterRecorder{};
    const std::string taken = *folder + "/taken";
    img::writeFile(taken, {1, 2, 3});
    exporter(taken)->exportAssetTypePhotoOnSubThreadWithAssetRepresentation(representation);
    exporter(*folder + "/missing/x")->exportAssetTypePhotoOnSubThreadWithBigAssetRepresentation(representation);
    exporter(*folder + "/unread")->exportAssetTypePhotoOnSubThreadWithAssetRepresentation(
        ALAssetRepresentation(library() + "/gone.raw"));
    // Three different causes, an existing target, a missing folder and a missing source, all end
    // with the same code, and each reports exactly once.
    EXPECT_EQ(recorder->codes, std::vector<int32_t>(3, IMAssetExporter::kErrorWriteFailed));
    EXPECT_TRUE(recorder->urls.empty());
    // The old bytes must still be there: opening the target for writing before checking that it
    // exists would already have emptied it.
    EXPECT_EQ(platform::FileManager::readFile(taken), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(fs::exists(*folder + "/unread"));
}

TEST_F(IMAssetExporterOperationsTest, AProgressTimerStepFollowsItsSession) {
    const std::string song = library() + "/tone.m4a";
    img::writeSong(song, 1);
    // The interval of 1000 seconds keeps the timer from firing during the test. It serves only to
    // show whether a step invalidates it; the steps are called by hand.
    auto timer = platform::Timer::scheduledTimer(1000, true, [](platform::Timer&) {});
    auto session = platform::AVAssetExportSession::exportSessionWithAssetPresetName(
        platform::AVURLAsset::URLAssetWithURL(song), platform::AVAssetExportPresetPassthrough);
    ASSERT_TRUE(session);
    // The session travels to the step under its key, as the information attached to a timer would.
    const std::map<std::string, std::any> info{{IMAssetExporter::kExportSessionKey, session}};
    auto stepping = exporter();

    // Not finished: only its progress; the timer goes on.
    stepping->updateExportProgress(*timer, info);
    // Without a session in the information the step reports nothing and leaves the timer running,
    // so the list below holds just the 0 from the call before.
    stepping->updateExportProgress(*timer, {});
    EXPECT_EQ(recorder->progress, std::vector<float>{0.0f});
    EXPECT_TRUE(recorder->urls.empty() && recorder->codes.empty());
    EXPECT_TRUE(timer->isValid());

    // Completed: success with the file, and the timer stops.
    const std::string out = *IMAssetExporter::createDirectoryForRepeatName() + "/tone.m4a";
    // The target and file type are set before the export starts; the success report must later
    // name this same path.
    session->setOutputURL(out);
    session->setOutputFileType(platform::AVFileTypeAppleM4A);
    session->exportAsynchronouslyWithCompletionHandler([] {});
    // The completion handler does nothing, so the test watches the status itself and takes the
    // next step only once the session has finished.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return session->status() == platform::AVAssetExportSessionStatus::Completed; }, 20));
    stepping->updateExportProgress(*timer, info);
    EXPECT_EQ(recorder->urls, std::vector<std::string>{out});
    EXPECT_FALSE(timer->isValid());

    // Cancelled: code 5.
    timer = platform::Timer::scheduledTimer(1000, true, [](platform::Timer&) {});
    auto cancelled = platform::AVAssetExportSession::exportSessionWithAssetPresetName(
        platform::AVURLAsset::URLAssetWithURL(song), platform::AVAssetExportPresetPassthrough);
    // A name of its own, so the file of the completed export cannot be the reason this one ends.
    cancelled->setOutputURL(out + ".again.m4a");
    cancelled->setOutputFileType(platform::AVFileTypeAppleM4A);
    // Cancelled before it is started, so the session ends as cancelled however fast the export
    // would have been.
    cancelled->cancelExport();
    cancelled->exportAsynchronouslyWithCompletionHandler([] {});
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return cancelled->status() == platform::AVAssetExportSessionStatus::Cancelled; }, 20));
    stepping->updateExportProgress(*timer, {{IMAssetExporter::kExportSessionKey, cancelled}});
    EXPECT_EQ(recorder->codes, std::vector<int32_t>{IMAssetExporter::kErrorNotCompleted});
    EXPECT_FALSE(timer->isValid());
}

TEST_F(IMAssetExporterOperationsTest, RemovingAllExportedFilesEmptiesOnlyThePool) {
    auto first = IMAssetExporter::createDirectoryForRepeatName();
    auto second = IMAssetExporter::createDirectoryForRepeatName();
    ASSERT_TRUE(first && second);
    std::ofstream(*first + "/a.m4a") << "a";
    // Together with a filled GUID folder and an empty one, this loose file covers the three kinds
    // of entry the pool is expected to lose.
    std::ofstream(ExportPool::poolPath() + "/loose.jpg") << "b";
    const std::string outside = containerRoot() + "/outside.txt";
    std::ofstream(outside) << "x";

    // Asked to forget an upload's copy, the coordinator leaves it for the sweep.
    coordinator->deleteUploadedFileInExportedPool(*first + "/a.m4a");
    coordinator->cancelExportFileWithAsset(ExportObject{});
    EXPECT_TRUE(fs::exists(*first + "/a.m4a"));

    // The pool itself and a file outside are refused with false, whereas a path inside the pool
    // that does not exist counts as deleted and gives true.
    EXPECT_FALSE(IMAssetExporter::deleteFileWithPath(ExportPool::poolPath()));
    EXPECT_FALSE(IMAssetExporter::deleteFileWithPath(outside));
    EXPECT_TRUE(IMAssetExporter::deleteFileWithPath(ExportPool::poolPath() + "/not-there"));

    IMAssetExportCommunication::removeAllExportedFile();
    EXPECT_TRUE(fs::exists(ExportPool::poolPath()));
    // The entries go but the folder stays, so later exports still find the pool in its place.
    EXPECT_TRUE(fs::is_empty(ExportPool::poolPath()));
    EXPECT_TRUE(fs::exists(outside));
}

}  // namespace

