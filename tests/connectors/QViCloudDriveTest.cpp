/*
 * Checks both directions between the application and iCloud: importing a picked document into
 * Documents, and saving shared files into the iCloud container. The import tests present the
 * picker on a screen in a window, pick a file from a provider folder and answer the alert that
 * follows; results are read from the disk, the user defaults and a notification. The save tests
 * run the share activity through its whole sequence and look at the outcome it reports. Neither
 * direction may overwrite a file: an import takes a numbered name, while a save keeps the copy
 * already there.
 */
#include "ServerProcess.h"
#include "connectors/iCloud/CSavetoiCloudActivity.h"
#include "connectors/iCloud/QViCloudDrive.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UITestSupport.h"

#include <cstdlib>

namespace {

using quilltest::ServerProcess;

class ICloudImport : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        screen = std::make_shared<platform::UIViewController>();
        // The picker and the alerts are presented from this screen, so it has to be in a window
        // before a test begins.
        window = showInWindow(screen);
        sources = containerRoot() + "/provider";
        ASSERT_TRUE(platform::FileManager::createDirectory(sources));
    }
    void TearDown() override {
        // An observer's block can refer to local variables of the test that added it, so none may
        // stay registered for the next test.
        platform::NotificationCenter::defaultCenter().removeAllObservers();
        UITest::TearDown();
    }

    // Opens the picker from the screen and picks the provider's file; answers
    // the alert the import shows.
    std::shared_ptr<platform::UIAlertController> importThroughPicker(const std::string& name,
                                                                     const std::string& content) {
        const std::string source = sources + "/" + name;
        EXPECT_TRUE(ServerProcess::writeFile(source, content));
        QViCloudDrive::showQViCloudDriveInView(screen);
        // The presentation has to be complete before the screen is asked for what it presents. The
        // same holds after the pick, when the alert takes the picker's place.
        finishAnimations();
        auto picker = std::dynamic_pointer_cast<platform::UIDocumentPickerViewController>(screen->presentedViewController());
        EXPECT_TRUE(picker);
        // The function returns a value, so a fatal assertion cannot be used here; the null result
        // makes the caller's own assertion stop instead.
        if (!picker) return nullptr;
        EXPECT_EQ(picker->documentPickerMode(), platform::UIDocumentPickerMode::Import);
        EXPECT_TRUE(picker->pickDocumentAtPath(source));
        finishAnimations();
        return std::dynamic_pointer_cast<platform::UIAlertController>(screen->presentedViewController());
    }
    // A fatal failure in here leaves only this helper, not the test that called it; a null alert
    // is reported and not dereferenced.
    void answer(const std::shared_ptr<platform::UIAlertController>& alert, const std::string& title) {
        ASSERT_TRUE(alert);
        ASSERT_TRUE(alert->pressActionWithTitle(title));
        finishAnimations();
    }

    std::shared_ptr<platform::UIViewController> screen;
    std::shared_ptr<platform::UIWindow> window;
    std::string sources;
};

TEST_F(ICloudImport, ImportedCopiesTakeNumberedNamesWhenTheNameIsTaken) {
    // The order matters, as each import finds the files of those before it. The third photo.jpg
    // meets photo.jpg and photo(2).jpg and becomes photo(3).jpg. The number goes before the
    // extension, or at the end when there is none, as in README(2).
    const std::pair<const char*, const char*> imports[] = {
        {"photo.jpg", "photo.jpg"}, {"photo.jpg", "photo(2).jpg"}, {"photo.jpg", "photo(3).jpg"},
        {"README", "README"},       {"README", "README(2)"},
    };
    int n = 0;
    for (const auto& [picked, expected] : imports) {
        SCOPED_TRACE(expected);
        // Each import has a text of its own, "copy 1" to "copy 5", so the check below shows that
        // the file under the expected name came from this very import.
        const std::string content = "copy " + std::to_string(++n);
        auto alert = importThroughPicker(picked, content);
        ASSERT_TRUE(alert);
        EXPECT_NE(alert->message().value_or("").find(expected), std::string::npos) << alert->message().value_or("");
        answer(alert, "OK");
        EXPECT_EQ(ServerProcess::readFile(documents() + "/" + expected), content);
    }
    // "OK" only closes the alert.
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QViCloudDrive::kCopyFileFlagKey));
    // The key must be missing altogether: the optional is empty when nothing was stored.
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(QViCloudDrive::kCopyFileNameKey));
}

TEST_F(ICloudImport, AskingToSeeTheCopyMarksItAndTellsTheHomeMenu) {
    // Serves only as the identity under which the block is registered; its value is not used.
    auto observer = std::make_shared<int>(0);
    int posted = 0;
    platform::NotificationCenter::defaultCenter().addObserver(observer, QViCloudDrive::kNotificationFileImported,
                                                              [&](const platform::Notification&) { ++posted; });
    // A file of the same name is already there, so the copy has to become notes(2).txt, and the
    // key must name that copy, not the name that was picked.
    ASSERT_TRUE(ServerProcess::writeFile(documents() + "/notes.txt", "mine"));
    auto alert = importThroughPicker("notes.txt", "theirs");
    answer(alert, "YES");
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QViCloudDrive::kCopyFileFlagKey));
    // The key holds the full path of the copy, not just its file name.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QViCloudDrive::kCopyFileNameKey),
              std::optional<std::string>(documents() + "/notes(2).txt"));
    EXPECT_EQ(ServerProcess::readFile(documents() + "/notes.txt"), "mine");
}

// Two ways to end without a copy: cancelling the picker, which shows nothing, and a pick whose
// file cannot be copied, which shows an alert.
TEST_F(ICloudImport, AFailedCopyShowsTheFailureAndWritesNoKey) {
    auto importer = QViCloudDrive::sharedQViCloudDrive();
    QViCloudDrive::showQViCloudDriveInView(screen);
    finishAnimations();
    auto picker = std::dynamic_pointer_cast<platform::UIDocumentPickerViewController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    picker->cancel();
    finishAnimations();
    EXPECT_FALSE(screen->presentedViewController());

    // The picked copy is gone before the import runs.
    platform::UIDocumentPickerViewController gone({}, platform::UIDocumentPickerMode::Import);
    // Calls the delegate method directly with a path that was never written; the picker made above
    // is only its argument and is not presented.
    importer->documentPickerDidPickDocumentAtURL(gone, sources + "/vanished.pdf");
    finishAnimations();
    auto alert = std::dynamic_pointer_cast<platform::UIAlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    // With no copy to look at, the alert has a single action, where a successful import also
    // offers "YES".
    EXPECT_EQ(alert->actions().size(), 1u);
    EXPECT_NE(alert->message().value_or("").find("vanished.pdf"), std::string::npos);
    EXPECT_NE(alert->message().value_or("").find("could not"), std::string::npos);
    answer(alert, "OK");
    EXPECT_FALSE(platform::FileManager::fileExistsAtPath(documents() + "/vanished.pdf"));
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(QViCloudDrive::kCopyFileNameKey));
}

TEST_F(ICloudImport, ThePickerOffersTheTypesOfTheDocumentTypesList) {
    // Read before the bundle's resources are redirected below, so this is the list that comes with
    // the application.
    auto shipped = QViCloudDrive::readQVDocumentTypesPlist();
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(shipped.front(), "public.content");

    const std::string resources = containerRoot() + "/resources";
    ASSERT_TRUE(platform::FileManager::createDirectory(resources));
    auto& bundle = platform::Bundle::mainBundle();
    struct Case {
        const char* what;
        const char* plist;
        std::vector<std::string> types;
    };
    // In the middle case the first entry gives a and b, the second has no types, and the third
    // gives a again while its integer is dropped: a, b, a. A missing list and a value of the wrong
    // kind both give an empty result.
    const Case cases[] = {
        {"no list", nullptr, {}},
        {"entries in file order, duplicates kept, entries without types passed over",
         R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>CFBundleDocumentTypes</key><array>
            <dict><key>LSItemContentTypes</key><array><string>a</string><string>b</string></array></dict>
            <dict><key>CFBundleTypeName</key><string>none</string></dict>
            <dict><key>LSItemContentTypes</key><array><string>a</string><integer>3</integer></array></dict>
            </array></dict></plist>)",
         {"a", "b", "a"}},
        {"not a list of types",
         R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>CFBundleDocumentTypes</key><string>x</string></dict></plist>)",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the list of the round before. The result is ignored because in the first round
        // there is nothing to remove.
        platform::FileManager::removeItem(resources + "/QVDocumentTypes.plist");
        if (c.plist) {
            ASSERT_TRUE(ServerProcess::writeFile(resources + "/QVDocumentTypes.plist", c.plist));
        }
        bundle.setResourcesPath(resources);
        EXPECT_EQ(QViCloudDrive::readQVDocumentTypesPlist(), c.types);
    }
    // The main bundle is shared by the process, so the test's folder must not stay set in it.
    bundle.setResourcesPath("");
}

class SaveToICloud : public quilltest::TestContainer {
protected:
    // Takes the activity through the steps in the order they depend on: handler, check, items,
    // run. The handler must be called exactly once, and before performActivity returns, since the
    // outcome is read straight after it. A missing call gives false.
    bool save(const std::vector<std::string>& items) {
        CSavetoiCloudActivity activity;
        std::vector<bool> outcomes;
        activity.setFinishHandler([&](bool completed) { outcomes.push_back(completed); });
        EXPECT_TRUE(activity.canPerformWithActivityItems(items));
        activity.prepareWithActivityItems(items);
        activity.performActivity();
        EXPECT_EQ(outcomes.size(), 1u);
        return !outcomes.empty() && outcomes[0];
    }
};

TEST_F(SaveToICloud, SavesUnderTheSameNameAndNeverReplaces) {
    // Without a named container iCloudPath is empty, so this comes before the path is dereferenced
    // below.
    ASSERT_TRUE(platform::Container::setICloudContainerIdentifier(std::string("iCloud.com.quillmere.app")));
    ASSERT_TRUE(CSavetoiCloudActivity::isiCloudAvailable());
    const std::string shared = documents() + "/My File.pdf";
    ASSERT_TRUE(ServerProcess::writeFile(shared, "first"));
    // One real file among text that is no path and a file that does not exist: the entries that
    // cannot be saved do not turn the outcome into a failure.
    EXPECT_TRUE(save({shared, "not a file", documents() + "/missing.pdf"}));
    const std::string saved = *platform::Container::iCloudPath() + "/Documents/My File.pdf";
    EXPECT_EQ(ServerProcess::readFile(saved), "first");

    ASSERT_TRUE(ServerProcess::writeFile(shared + ".new", "second"));
    // The old file is removed first so that the new content can move to the same name. The second
    // save then meets a copy of that name with different content.
    ASSERT_TRUE(platform::FileManager::removeItem(shared));
    ASSERT_TRUE(platform::FileManager::moveItem(shared + ".new", shared));
    // Reports success although the container keeps "first": a name already taken is not a failure,
    // but its file stays as it was.
    EXPECT_TRUE(save({shared}));
    EXPECT_EQ(ServerProcess::readFile(saved), "first");
}

TEST_F(SaveToICloud, ReportsFailureWhenTheCopyCannotBeMade) {
    const std::string shared = documents() + "/a.txt";
    ASSERT_TRUE(ServerProcess::writeFile(shared, "a"));
    // No container at all.
    EXPECT_FALSE(CSavetoiCloudActivity::isiCloudAvailable());
    EXPECT_FALSE(save({shared}));
    // A container whose "Documents" is a file.
    ASSERT_TRUE(platform::Container::setICloudContainerIdentifier(std::string("iCloud.broken")));
    // With a plain file under the name Documents, the folder the copy should go into cannot be
    // made, so the save has to report false.
    ASSERT_TRUE(ServerProcess::writeFile(*platform::Container::iCloudPath() + "/Documents", "in the way"));
    EXPECT_FALSE(save({shared}));
}

TEST_F(SaveToICloud, TheContainerIsAFolderOfTheApplicationContainerOnlyWhenNamed) {
    // No name, an empty one, ".." and "a/b" are refused, since none of them names a single folder
    // directly under iCloud in the application container. Only the last case is accepted, so the
    // refusals are checked before any container has been set.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {std::string(""), false},    {std::string(".."), false},
        {std::string("a/b"), false}, {std::string("iCloud.x"), true},
    };
    for (const auto& [identifier, configured] : cases) {
        SCOPED_TRACE(identifier.value_or("<none>"));
        EXPECT_EQ(platform::Container::setICloudContainerIdentifier(identifier), configured);
        EXPECT_EQ(platform::Container::iCloudPath().has_value(), configured);
        if (configured) {
            EXPECT_EQ(*platform::Container::iCloudPath(), containerRoot() + "/iCloud/" + *identifier);
            // The folder already exists at this point, without the test having made it.
            EXPECT_TRUE(platform::FileManager::isDirectory(*platform::Container::iCloudPath()));
        }
    }
    // The setting read when the container is chosen.
    ::setenv("QUILLMERE_ICLOUD_CONTAINER", "iCloud.from.setting", 1);
    // Setting the same root again makes the container read the environment variable anew.
    ASSERT_TRUE(platform::Container::setRoot(containerRoot()));
    EXPECT_EQ(platform::Container::iCloudPath(), std::optional<std::string>(containerRoot() + "/iCloud/iCloud.from.setting"));
    ::unsetenv("QUILLMERE_ICLOUD_CONTAINER");
    // With the variable gone, setting the root again leaves no container; the one chosen before is
    // not kept.
    ASSERT_TRUE(platform::Container::setRoot(containerRoot()));
    EXPECT_FALSE(platform::Container::iCloudPath());
}

}  // namespace
