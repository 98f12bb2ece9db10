/*
 * Drives the settings screen through its own controls and checks what lands in the user defaults,
 * on disk and in the table. The sections follow the device, the lock flag and the signed-in
 * services, whose state a test sets through four fakes. Most tests open the screen in a window,
 * tap a cell, answer the dialog and then read the cell again. The rule for protected files and the
 * sign-out on a pad are also called directly.
 */
#include "shell/CSettingViewController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "ShellTestSupport.h"
#include "core/CMostRecentTouch.h"
#include "platform/services/Bundle.h"
#include "platform/services/FileManager.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIAlertView.h"
#include "shell/CCloudBrowsingScreen.h"
#include "shell/CNavigationController.h"
#include "shell/CSettingSortMethodCellTableViewCell.h"
#include "shell/CShowHiddenFileCell.h"
#include "shell/CUnlockScreenViewController.h"

using namespace platform;
using Strings = std::vector<std::string>;

namespace {

// Looks a text up in the same table as the screen does, so expectations hold in whatever language
// the bundle gives.
std::string L(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// A cloud service whose sign-in, work and sign-out the test sets.
struct FakeService {
    bool signedIn = false;
    bool busy = false;
    int signOuts = 0;
};

}  // namespace

// Keeps the real list of services with its titles, order and tags, and replaces just the three
// functions that would reach an account.
class CSettingViewControllerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        auto real = CSettingViewController::connectorCloudServices();
        for (size_t i = 0; i < real.size(); ++i) {
            // Each service keeps a pointer into the services array, so that array needs an entry
            // for every connector in the list.
            auto* fake = &services[i];
            real[i].isSignedIn = [fake] { return fake->signedIn; };
            real[i].hasTransferTask = [fake] { return fake->busy; };
            real[i].signOut = [fake](std::function<void()> done) {
                ++fake->signOuts;
                // The flag drops before done runs, because the screen rebuilds its sections from
                // isSignedIn once the sign-out is reported.
                fake->signedIn = false;
                done();
            };
        }
        CSettingViewController::setCloudServices(real);
    }
    void TearDown() override {
        // The screen is dismissed and released before the base teardown, while the window and the
        // services it works with still exist.
        if (root && root->presentedViewController()) root->dismissViewControllerAnimated(false);
        screen.reset();
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        ShellTest::TearDown();
    }

    // The settings screen presented in a navigation controller.
    void open() {
        root = std::make_shared<UIViewController>();
        window = showInWindow(root);
        screen = CSettingViewController::initViewController();
        auto navigation = std::make_shared<CNavigationController>(screen);
        // Presented without animation, so the screen is in place as soon as the call and
        // finishAnimations have returned.
        root->presentViewController(navigation, false);
        finishAnimations();
    }
    std::shared_ptr<UITableView> table() { return screen->settingsTableView(); }
    Strings keys() {
        Strings all;
        for (const auto& section : screen->dataArr()) all.insert(all.end(), section.begin(), section.end());
        return all;
    }
    // The option cell of the row with that key.
    std::shared_ptr<CShowHiddenFileCell> optionCell(const std::string& key) {
        // Searches the current data and asks the table for the cell anew. Tests call it again
        // after a change, as a cell held from before may no longer be the one shown. It gives null
        // when no row has the key.
        const auto& data = screen->dataArr();
        for (size_t s = 0; s < data.size(); ++s) {
            for (size_t r = 0; r < data[s].size(); ++r) {
                if (data[s][r] != key) continue;
                return std::dynamic_pointer_cast<CShowHiddenFileCell>(
                    table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(static_cast<int64_t>(r), static_cast<int64_t>(s))));
            }
        }
        return nullptr;
    }
    std::optional<std::string> stored(const std::string& key) { return UserDefaults::standard().stringForKey(key); }
    std::shared_ptr<UIAlertController> sheet() {
        // Walks down the chain of presented controllers, because an alert is presented on top of
        // the navigation controller and not directly on the root. Passcode dialogs and error
        // messages are found in the same way.
        for (UIViewController* c = root.get(); c; c = c->presentedViewController().get()) {
            if (auto alert = std::dynamic_pointer_cast<UIAlertController>(c->presentedViewController())) return alert;
        }
        return nullptr;
    }
    std::shared_ptr<UIAlertView> topAlert() { return std::dynamic_pointer_cast<UIAlertView>(DialogView::topDialog()); }

    // The index is the place in the connector list: 0 Dropbox, 1 Box, 2 Google Drive, 3 SkyDrive.
    FakeService services[4];
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<CSettingViewController> screen;
};

TEST_F(CSettingViewControllerTest, FirstOpenWritesTheTextSwitchesPerIdiomAndNothingElse) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        // The phone pass has just written these keys. Without removing them the pad pass would
        // find values and prove nothing about a first opening.
        for (const char* key : {"isSingleTransfer", "isImplicitConn", "isShowHiddenFile", "Quillmere_DisplayIcon"}) {
            UserDefaults::standard().removeObjectForKey(key);
        }
        if (pad) usePad();
        open();
        EXPECT_EQ(stored("isSingleTransfer"), "NO");
        EXPECT_EQ(stored("isImplicitConn"), "NO");
        EXPECT_EQ(stored("isShowHiddenFile"), "NO");
        // Opening on a phone leaves this key absent, which is not the same as storing "NO".
        EXPECT_EQ(stored("Quillmere_DisplayIcon"), pad ? std::optional<std::string>("YES") : std::nullopt);
        // These settings have a default when absent, and showing that default must not store it.
        for (const char* key : {"sortMethod", "PhotoSize", "PhotoFormat"}) {
            EXPECT_FALSE(UserDefaults::standard().objectForKey(key)) << key;
        }
        // Section 1, row 0 is the photo size. It reads as medium although nothing is stored.
        auto photo = std::dynamic_pointer_cast<CSettingSortMethodCellTableViewCell>(
            table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 1)));
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->labelSetting()->text(), L("Settings_Lable_Medium_Size_Key"));
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(CSettingViewControllerTest, SectionsFollowTheIdiomTheLockAndTheSignedInServices) {
    struct Case {
        bool pad;
        std::vector<size_t> signedIn;
        bool locked;
        size_t sections;
        Strings cloudRows;
    };
    // A phone has 9 sections and a pad 10, and one more is added as soon as a service is signed
    // in, however many there are: a pad with four gives 11. The third case signs in 3 before 0 to
    // show that rows keep the order of the list.
    const Case cases[] = {
        {false, {}, false, 9, {}},
        {false, {0}, false, 10, {L("Dropbox_Titel_Key")}},
        {false, {3, 0}, true, 10, {L("Dropbox_Titel_Key"), L("SkyDrive_Titel_Key")}},
        {true, {}, false, 10, {}},
        {true, {0, 1, 2, 3}, false, 11,
         {L("Dropbox_Titel_Key"), L("Box_Titel_Key"), L("Google_Drive_Title_Key"), L("SkyDrive_Titel_Key")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with " << c.sections << " sections");
        owner().end<Device>();  // the default device again
        if (c.pad) usePad();
        // The fakes live as long as the test, so the sign-ins of the previous case have to be
        // cleared first.
        for (auto& service : services) service.signedIn = false;
        for (size_t i : c.signedIn) services[i].signedIn = true;
        // Stored before the screen opens, because the rows of section 7 depend on it.
        CUnlockScreenViewController::storeLockFlag(c.locked ? "YES" : "NO");
        open();
        const auto& data = screen->dataArr();
        ASSERT_EQ(data.size(), c.sections);
        EXPECT_EQ(table()->numberOfSections(), static_cast<int64_t>(c.sections));
        // The row for changing the passcode exists only while the lock is on.
        EXPECT_EQ(data[7], c.locked ? Strings({"EnablePasswdAtStart", "ChangePasswd"}) : Strings({"EnablePasswdAtStart"}));
        EXPECT_EQ(data[8], c.pad ? Strings({"ShowAppIcon"}) : Strings({"DeleteAllFiles"}));
        // Without a signed-in service the last section is an ordinary one, so it is left out of
        // the comparison.
        EXPECT_EQ(c.cloudRows.empty() ? Strings() : data.back(), c.cloudRows);
        for (const auto& title : c.cloudRows) {
            auto cell = optionCell(title);
            ASSERT_TRUE(cell);
            EXPECT_FALSE(cell->operateBtn()->isHidden());
            EXPECT_EQ(cell->operateBtn()->currentTitle(), L("ToolBar_Button_SignOut_Key"));
        }
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(CSettingViewControllerTest, FtpsConnectionKindSegmentAndStoredTextAgreeBothWays) {
    // Stored before opening, and still "YES" afterwards: the first-open defaults fill in missing
    // keys and leave existing ones alone.
    UserDefaults::standard().setObject("isImplicitConn", PlistValue("YES"));
    open();
    auto cell = optionCell("isImplicitConn");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->segmentBtn()->selectedSegmentIndex(), 0);
    // Segment 0 stands for the stored "YES" and segment 1 for "NO", so the index runs against the
    // usual reading of 0 as off.
    ASSERT_TRUE(cell->segmentBtn()->tapSegmentAtIndex(1));
    EXPECT_EQ(stored("isImplicitConn"), "NO");
    // This answer follows the same stored text as the segment.
    EXPECT_FALSE(screen->checkPassiveMode());
    EXPECT_EQ(optionCell("isImplicitConn")->segmentBtn()->selectedSegmentIndex(), 1);
    ASSERT_TRUE(optionCell("isImplicitConn")->segmentBtn()->tapSegmentAtIndex(0));
    EXPECT_EQ(stored("isImplicitConn"), "YES");
    EXPECT_EQ(optionCell("isImplicitConn")->segmentBtn()->selectedSegmentIndex(), 0);
}

TEST_F(CSettingViewControllerTest, SwitchesStoreTheirFormsAndSharedAnswersReadThem) {
    open();
    struct Case {
        const char* row;
        const char* key;
    };
    // The row's key and the key in the defaults are different names, so each case carries both.
    for (const Case c : {Case{"UseSingConnection", "isSingleTransfer"}, Case{"ShowHiddenFiles", "isShowHiddenFile"}}) {
        auto cell = optionCell(c.row);
        ASSERT_TRUE(cell) << c.row;
        // Opening the screen stored "NO" for both keys, so a single tap has to give "YES".
        ASSERT_TRUE(cell->switchBtn()->tap());
        EXPECT_EQ(stored(c.key), "YES") << c.row;
    }
    auto shared = CSettingViewController::shareSettings();
    EXPECT_TRUE(shared->checkSingleMode());
    EXPECT_TRUE(shared->checkShowHiddenFile());
    // This switch stores a boolean, unlike the two above, which store the texts "YES" and "NO".
    ASSERT_TRUE(optionCell("PhotoFormat")->switchBtn()->tap());
    EXPECT_TRUE(UserDefaults::standard().boolForKey("PhotoFormat"));
    // Any stored text but "NO" shows the theme icon.
    UserDefaults::standard().setObject("Quillmere_DisplayIcon", PlistValue("maybe"));
    EXPECT_TRUE(shared->checkDisplayAppIcon());
    UserDefaults::standard().setObject("Quillmere_DisplayIcon", PlistValue("NO"));
    EXPECT_FALSE(shared->checkDisplayAppIcon());
}

TEST_F(CSettingViewControllerTest, SortChoiceStoresOnlyAChangeAndPadSheetsArePopoversFromTheTable) {
    usePad();
    open();
    ASSERT_TRUE(table()->tapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)));
    finishAnimations();
    auto choice = sheet();
    ASSERT_TRUE(choice);
    // On a pad an action sheet is shown as a popover and needs a view to point from. UIKit refuses
    // to present one without it.
    ASSERT_TRUE(choice->popoverPresentationController());
    EXPECT_EQ(choice->popoverPresentationController()->sourceView(), table());
    EXPECT_EQ(choice->popoverPresentationController()->sourceRect(), table()->bounds());
    // By time is what is stored already (absent reads as 0): nothing written.
    ASSERT_TRUE(choice->pressActionWithTitle(L("Settings_Lable_Sort_By_Create_Time_Key")));
    finishAnimations();
    // The key is still absent, so choosing the method already in force is told apart from a real
    // change.
    EXPECT_FALSE(UserDefaults::standard().objectForKey("sortMethod"));
    ASSERT_TRUE(table()->tapRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)));
    finishAnimations();
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(sheet()->pressActionWithTitle(L("Settings_Lable_Sort_By_File_Name_Key")));
    finishAnimations();
    // Sorting by name is stored as 2, and the row below shows the new choice without the screen
    // being opened again.
    EXPECT_EQ(UserDefaults::standard().integerForKey("sortMethod"), 2);
    auto row = std::dynamic_pointer_cast<CSettingSortMethodCellTableViewCell>(
        table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->labelSetting()->text(), L("Settings_Lable_Sort_By_File_Name_Key"));
}

// The rule is a function of its three arguments alone, so it is tested without a screen or any
// files.
TEST(CSettingProtectionRule, OnlyTopLevelNamesOfTheRightKindAreProtected) {
    struct Case {
        const char* name;
        bool isDir;
        bool inRoot;
        bool isProtected;
    };
    // The folder names must match in full and in case, so "inbox" and "SavedFiles2" are not
    // protected. The sqlite name counts for a file only. Names starting with ".flurrySent" count
    // for files and folders alike, but not when the text comes later, as in "x.flurrySent". Below
    // the top level nothing here is protected.
    const Case cases[] = {
        {"SavedFiles", true, true, true},       {"SavedFiles", false, true, false},
        {".KeyFiles", true, true, true},        {".certificate", true, true, true},
        {".hostConf", true, true, true},        {"Inbox", true, true, true},
        {"inbox", true, true, false},           {"SavedFiles2", true, true, false},
        {"BoxCoreDataStore.sqlite", false, true, true},
        {"BoxCoreDataStore.sqlite", true, true, false},
        {".flurrySent123", false, true, true},  {".flurrySentDir", true, true, true},
        {"flurryResponse.x", false, true, true}, {".initialTimestamp", false, true, true},
        {"x.flurrySent", false, true, false},   {"SavedFiles", true, false, false},
        {".flurryStored", false, false, false}, {"notes.txt", false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSettingViewController::isProtectedFileOnLocalFilesIsDirIsInRoot(c.name, c.isDir, c.inRoot),
                  c.isProtected)
            << c.name << (c.isDir ? " folder" : " file") << (c.inRoot ? " at the top" : " below");
    }
}

TEST_F(CSettingViewControllerTest, DeleteAllKeepsProtectedEntriesAndRemovesLinksNotTheirTargets) {
    const std::string docs = documents();
    // Lies beside the documents folder. A deletion that followed the link made further down would
    // empty it.
    const std::string outside = containerRoot() + "/outside";
    ASSERT_TRUE(FileManager::createDirectory(outside + "/kept"));
    ASSERT_TRUE(FileManager::writeAtomically(outside + "/kept/a.txt", std::string_view("target")));
    for (const char* folder : {"SavedFiles", ".hostConf", "Inbox", "user/deep"}) {
        ASSERT_TRUE(FileManager::createDirectory(docs + "/" + folder));
    }
    ASSERT_TRUE(FileManager::writeAtomically(docs + "/SavedFiles/keep.txt", std::string_view("k")));
    // A plain file with a protected folder's name, two levels down, so neither its kind nor its
    // place protects it.
    ASSERT_TRUE(FileManager::writeAtomically(docs + "/user/deep/SavedFiles", std::string_view("u")));
    ASSERT_TRUE(FileManager::writeAtomically(docs + "/.flurrySent42", std::string_view("f")));
    // Protected as a file but not as a folder, so this one has to be deleted.
    ASSERT_TRUE(FileManager::createDirectory(docs + "/BoxCoreDataStore.sqlite"));
    ASSERT_EQ(symlink(outside.c_str(), (docs + "/link").c_str()), 0);
    int posts = 0;
    // Serves as the observer's identity for adding and removing. The counting is done by the
    // callback.
    auto observer = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(observer, CSettingViewController::kDeleteAllNotification,
                                                    [&posts](const Notification&) { ++posts; });

    open();
    auto cell = optionCell("DeleteAllFiles");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->operateBtn()->isEnabled());
    ASSERT_TRUE(cell->operateBtn()->tap());
    auto confirm = topAlert();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->tag(), CSettingViewController::kTagDeleteAll);
    // Button 1 confirms the deletion.
    ASSERT_TRUE(confirm->pressButtonAtIndex(1));
    finishAnimations();

    EXPECT_EQ(posts, 1);
    auto left = FileManager::contentsOfDirectory(docs);
    ASSERT_TRUE(left);
    // Gone are "user" with everything in it, "link" and the folder named like the database. The
    // comparison is exact, so the order of the listing matters too.
    EXPECT_EQ(*left, Strings({".flurrySent42", ".hostConf", "Inbox", "SavedFiles"}));
    EXPECT_TRUE(FileManager::fileExistsAtPath(docs + "/SavedFiles/keep.txt"));
    // The link was removed as an entry of its own, and the file it led to is untouched.
    EXPECT_TRUE(FileManager::fileExistsAtPath(outside + "/kept/a.txt"));
    // Only protected entries are left: the button is off and grey, and a
    // press shows nothing.
    cell = optionCell("DeleteAllFiles");
    EXPECT_FALSE(cell->operateBtn()->isEnabled());
    EXPECT_EQ(cell->operateBtn()->titleColorForState(UIControlStateNormal), Color::grayColor());
    // Called directly because the disabled button can no longer be tapped. The method checks for
    // itself that there is something to delete.
    screen->deleteLocalFileData();
    EXPECT_FALSE(DialogView::topDialog());
    // The callback refers to the local counter, so it must be gone before the test returns.
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(CSettingViewControllerTest, SignOutIsRefusedWhileBusyAndTheLastServiceTakesTheSectionAway) {
    services[0].signedIn = true;
    services[0].busy = true;
    // A second service is signed in so that the section outlives the first sign-out, and its
    // removal can be seen separately at the end.
    services[1].signedIn = true;
    open();
    ASSERT_TRUE(optionCell(L("Dropbox_Titel_Key"))->operateBtn()->tap());
    auto refusal = topAlert();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), L("Alert_Msg_Stop_Logout_When_Transfering_Key"));
    // A refusal carries no sign-out tag, so pressing its button cannot be taken for a
    // confirmation.
    EXPECT_EQ(refusal->tag(), 0);
    ASSERT_TRUE(refusal->pressButtonAtIndex(0));
    finishAnimations();
    EXPECT_EQ(services[0].signOuts, 0);

    // Cancel keeps the sign-in; OK signs out and the row goes.
    services[0].busy = false;
    // Button 0 cancels and 1 confirms. The second round finds the row only because the cancelled
    // one left it in place, and together they make a single sign-out.
    for (int64_t button : {0, 1}) {
        ASSERT_TRUE(optionCell(L("Dropbox_Titel_Key"))->operateBtn()->tap());
        auto confirm = topAlert();
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->tag(), CSettingViewController::kTagSignOutDropbox);
        ASSERT_TRUE(confirm->pressButtonAtIndex(button));
        finishAnimations();
    }
    EXPECT_EQ(services[0].signOuts, 1);
    EXPECT_EQ(screen->dataArr().back(), Strings({L("Box_Titel_Key")}));
    ASSERT_TRUE(optionCell(L("Box_Titel_Key"))->operateBtn()->tap());
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->tag(), CSettingViewController::kTagSignOutBox);
    ASSERT_TRUE(topAlert()->pressButtonAtIndex(1));
    finishAnimations();
    // Back to the 9 sections of a phone with nobody signed in. The data and the table are both
    // checked, as they have to agree after the section is removed.
    EXPECT_EQ(screen->dataArr().size(), 9u);
    EXPECT_EQ(table()->numberOfSections(), 9);
}

TEST_F(CSettingViewControllerTest, PhoneSignOutEmptiesTheRecentListOnlyForItsOwnType) {
    struct Case {
        uint64_t recentType;
        bool emptied;
    };
    // Box is signed out in both rounds. The recent entry goes when it is a Box entry and stays
    // when it belongs to FTP.
    for (const Case c : {Case{CMostRecentRecord::kTypeBox, true}, Case{CMostRecentRecord::kTypeFTP, false}}) {
        SCOPED_TRACE(c.recentType);
        auto& recent = CMostRecentTouch::sharedRecent();
        recent.cleanupMostRecent();
        recent.addRecordTypeViewController(c.recentType, std::make_shared<UIViewController>());
        // Set again in each round, because the sign-out of the round before cleared it.
        services[1].signedIn = true;
        open();
        screen->signoutBox();
        ASSERT_TRUE(topAlert());
        ASSERT_TRUE(topAlert()->pressButtonAtIndex(1));
        finishAnimations();
        // matchedType gives null when the recent list holds nothing of that type.
        EXPECT_EQ(recent.matchedType(c.recentType) == nullptr, c.emptied);
        root->dismissViewControllerAnimated(false);
    }
}

TEST_F(CSettingViewControllerTest, PasscodeDialogPaths) {
    open();
    // Fetched anew at each use, since the table is rebuilt when the lock changes.
    auto lockSwitch = [this] { return optionCell("EnablePasswdAtStart")->switchBtn(); };
    auto dialog = [this] { return sheet(); };
    // A failed ASSERT inside this lambda leaves just the lambda, and the test itself goes on. That
    // is also why it returns nothing.
    auto fill = [&](const std::string& first, const std::string& second) {
        auto shown = dialog();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->textFields().size(), 2u);
        EXPECT_TRUE(shown->textFields()[0]->isSecureTextEntry());
        // Checked on each call, so a reopened dialog is shown not to carry over what was typed
        // before.
        EXPECT_TRUE(shown->textFields()[0]->text().empty());
        shown->textFields()[0]->setText(first);
        shown->textFields()[1]->setText(second);
        ASSERT_TRUE(shown->pressActionWithTitle(L("Alert_Button_Set_Key")));
        finishAnimations();
    };

    // Cancel after switching on: the lock stays off and so does the switch.
    ASSERT_TRUE(lockSwitch()->tap());
    finishAnimations();
    ASSERT_TRUE(dialog());
    ASSERT_TRUE(dialog()->pressActionWithTitle(L("Alert_Button_Cancel_Key")));
    finishAnimations();
    EXPECT_FALSE(lockSwitch()->isOn());
    EXPECT_EQ(CUnlockScreenViewController::lockFlagText(), "NO");

    // Different texts, then empty ones: the error, whose OK reopens an empty dialog.
    ASSERT_TRUE(lockSwitch()->tap());
    finishAnimations();
    // The second pair is equal but empty, so equality alone is not enough for a passcode to be
    // accepted.
    for (const auto& [first, second] : {std::pair<std::string, std::string>{"1234", "1235"}, {"", ""}}) {
        fill(first, second);
        auto error = dialog();
        // The error is an alert controller as well, so the same search finds it once the passcode
        // dialog has closed.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), L("Alert_Lable_PasswordError_Key"));
        ASSERT_TRUE(error->pressActionWithTitle(L("Alert_Button_OK_Key")));
        finishAnimations();
    }
    // Neither refused attempt has stored a passcode.
    EXPECT_FALSE(UserDefaults::standard().objectForKey("systemPassword"));

    // Equal texts turn the lock on and add the change row.
    fill("2468", "2468");
    EXPECT_FALSE(dialog());
    EXPECT_EQ(CUnlockScreenViewController::lockFlagText(), "YES");
    EXPECT_TRUE(CUnlockScreenViewController::canUnlockWithPassword("2468"));
    EXPECT_EQ(screen->dataArr()[7], Strings({"EnablePasswdAtStart", "ChangePasswd"}));
    EXPECT_TRUE(lockSwitch()->isOn());

    // Switching off asks nothing, removes the passcode and stores "NO".
    ASSERT_TRUE(lockSwitch()->tap());
    finishAnimations();
    // No passcode is asked for when the lock is switched off, so no dialog may be open here.
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(UserDefaults::standard().objectForKey("systemPassword"));
    EXPECT_EQ(CUnlockScreenViewController::lockFlagText(), "NO");
    EXPECT_EQ(screen->dataArr()[7], Strings({"EnablePasswdAtStart"}));
}

TEST_F(CSettingViewControllerTest, UnreadableLockFlagIsRewrittenAsOff) {
    // The flag is normally stored enciphered, so plain text stands for a value that cannot be read
    // back.
    UserDefaults::standard().setObject("isOpenProtection", PlistValue("not a cipher text"));
    auto shared = CSettingViewController::shareSettings();
    EXPECT_FALSE(shared->hasStartupProtection());
    // Asking for the protection has replaced the unreadable value, so reading the flag now works.
    EXPECT_EQ(CUnlockScreenViewController::lockFlagText(), "NO");
}

namespace {
// Is both a view controller and a browsing screen, so it can sit in a navigation stack and still
// tell the settings which service it shows.
class FakeCloudBrowser : public UIViewController, public CCloudBrowsingScreen {
public:
    explicit FakeCloudBrowser(uint64_t type) : type_(type) {}
    uint64_t browsedCloudType() const override { return type_; }

private:
    uint64_t type_;
};
}  // namespace

TEST_F(CSettingViewControllerTest, PadSignOutGoesHomeWhenTheCentreFlowBrowsesThatService) {
    usePad();
    launch();
    auto frame = CAppDelegate::sharedAppDelegate()->cframework();
    ASSERT_TRUE(frame);
    // Builds a flow of two screens, a plain root and the browser, so that going home shows as a
    // count falling from 2 to 1.
    auto browsingFlow = [](uint64_t type) {
        auto navigation = std::make_shared<CNavigationController>(std::make_shared<UIViewController>());
        navigation->pushViewController(std::make_shared<FakeCloudBrowser>(type), false);
        return navigation;
    };
    auto dropboxFlow = browsingFlow(CMostRecentRecord::kTypeDropbox);
    frame->rootViewPresentViewControllerReserveDetailView(dropboxFlow, true);
    finishAnimations();
    // The rest of the test depends on this flow being in the centre, so it stops here if the frame
    // did not take it.
    ASSERT_EQ(frame->rootViewController(), dropboxFlow);

    services[0].signedIn = true;
    auto settings = CSettingViewController::shareSettings();
    settings->loadViewIfNeeded();
    // A confirmation made by hand, without showing the settings. The tag names the service, and
    // button 1 is "OK", since "Cancel" comes first at 0.
    UIAlertView confirm("", "", {}, std::string("Cancel"), {"OK"});
    confirm.setTag(CSettingViewController::kTagSignOutDropbox);
    settings->alertViewClickedButtonAtIndex(confirm, 1);
    finishAnimations();
    EXPECT_EQ(services[0].signOuts, 1);
    // Going home keeps the same flow in the centre and pops it to its root.
    EXPECT_EQ(frame->rootViewController(), dropboxFlow);
    EXPECT_EQ(dropboxFlow->viewControllers().size(), 1u);

    // A flow of another service stays where it is.
    auto boxFlow = browsingFlow(CMostRecentRecord::kTypeBox);
    frame->rootViewPresentViewControllerReserveDetailView(boxFlow, true);
    finishAnimations();
    // The same Dropbox confirmation again, now with a Box browser in the centre. The types differ,
    // so both screens of that flow have to remain.
    settings->alertViewClickedButtonAtIndex(confirm, 1);
    finishAnimations();
    EXPECT_EQ(frame->rootViewController(), boxFlow);
    EXPECT_EQ(boxFlow->viewControllers().size(), 2u);
}
