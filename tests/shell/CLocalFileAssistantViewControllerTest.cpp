/*
 * Drives the file assistant as a user would, presented in a navigation controller, and checks what
 * it reports to its delegates and what it leaves on disk. The assistant type decides the job:
 * picking a private key from the key folder, or picking a folder to move files to. Tests set up
 * the files first, since open() presents the screen and the list is read along the way, then tap
 * rows and answer alerts through the driver. Two small recording delegates keep the reports, and
 * the plain root controller tells whether the picker is still up.
 */
#include "shell/CLocalFileAssistantViewController.h"
#include "shell/CKeyManualViewController.h"
#include "platform/ui/UINavigationItem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/ImportExportKey/KeyTestSupport.h"
#include "ShellTestSupport.h"
#include "core/CFileObject.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/FileManager.h"
#include "platform/services/UserDefaults.h"
#include "platform/ui/UITextField.h"
#include "shell/CAssistantFileSelectEmptyCell.h"
#include "shell/CNavigationController.h"
#include "shell/CToolBarControl.h"
#include "transfer/CSFTPHost.h"

using namespace platform;
using Strings = std::vector<std::string>;

namespace {

// Keeps the reports in order, so a test can tell no report at all (an empty list) from a report
// that no key was chosen (one entry without a value).
class KeyChooser : public SelectLocalKeyDelegate {
public:
    void SelectLocalKeyDidSelectedPath(const std::optional<std::string>& path) override { reports.push_back(path); }
    std::vector<std::optional<std::string>> reports;
};

// Does the same for the move-to job, which reports a folder path.
class FolderChooser : public CLocalFileAssistantMoveToDelegate {
public:
    void CLocalFileMoveToTargetPath(const std::string& path) override { targets.push_back(path); }
    Strings targets;
};

}  // namespace

class CLocalFileAssistantTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        root = std::make_shared<UIViewController>();
        window = showInWindow(root);
        // The driver looks for buttons in this window, so it has to be set before a test taps by
        // title.
        driver.setWindow(window);
    }
    void TearDown() override {
        UIViewController* top = root.get();
        // Some tests end with the picker still open. It's taken down here, before the base class
        // starts its own teardown.
        if (top->presentedViewController()) root->dismissViewControllerAnimated(false);
        ShellTest::TearDown();
    }

    std::string keyFolder() const { return documents() + "/.KeyFiles"; }

    // The assistant of that type presented in a navigation controller, its
    // list loaded.
    std::shared_ptr<CLocalFileAssistantViewController> open(uint64_t type, std::optional<std::string> folder = {}) {
        auto screen = CLocalFileAssistantViewController::initViewController();
        // Type, delegates and folder are set before the screen is presented, because presenting it
        // loads the list.
        screen->setAssistantType(type);
        screen->setSelectKeyDelegate(keys);
        screen->setMoveToDelegate(folders);
        // Without a folder the screen picks its own starting point from the type: the key folder
        // for a key choice, the documents root for move-to.
        if (folder) screen->setFolderPath(folder);
        nav = CNavigationController::initWithRootViewControllerNavigationStyle(screen, 0);
        EXPECT_TRUE(root->presentViewController(nav, true));
        finishAnimations();
        return screen;
    }
    static Strings names(const CLocalFileAssistantViewController& screen) {
        Strings out;
        for (const auto& f : screen.fileArray()) out.push_back(f->stringFileName().value_or(""));
        return out;
    }
    static int64_t rowOf(const CLocalFileAssistantViewController& screen, const std::string& name) {
        const auto& files = screen.fileArray();
        for (size_t i = 0; i < files.size(); ++i) {
            // Looks the name up in the screen's current list. The index is good until the next
            // reread, so tests ask for it again each time.
            if (files[i]->stringFileName() == name) return static_cast<int64_t>(i);
        }
        // ADD_FAILURE and a return of -1, because ASSERT can't be used in a function that returns
        // a value.
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    void tap(CLocalFileAssistantViewController& screen, const std::string& name) {
        ASSERT_TRUE(screen.contentTableView()->tapRowAtIndexPath({0, rowOf(screen, name)}));
    }
    bool pickerShown() const { return root->presentedViewController() != nullptr; }
    std::string topMessage() const {
        // Joins title and message so that one comparison covers both; no dialog gives an empty
        // string.
        auto top = DialogView::topDialog();
        return top ? top->title() + " / " + top->message() : std::string();
    }
    void typeIntoAlert(const std::string& text) {
        auto alert = std::dynamic_pointer_cast<UIAlertView>(DialogView::topDialog());
        // Checks for the text field as well as the alert, since some of the alerts in this flow
        // have no field to type in.
        ASSERT_TRUE(alert && alert->textFieldAtIndex(0));
        alert->textFieldAtIndex(0)->setText(text);
    }
    void put(const std::string& fixture, const std::string& as, const std::string& folder = {}) {
        // Copies a sample key under a new name, into the key folder unless another folder is
        // given.
        keytest::copyFixture(fixture, folder.empty() ? keyFolder() : folder, as);
    }

    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<CNavigationController> nav;
    UIDriver driver;
    std::shared_ptr<KeyChooser> keys = std::make_shared<KeyChooser>();
    std::shared_ptr<FolderChooser> folders = std::make_shared<FolderChooser>();
};

TEST_F(CLocalFileAssistantTest, ProtectedNamesHideOnlyInTheDocumentsRootAndTheKeyFolderEverywhere) {
    // The same protected names appear in the root and again inside "Work", so the two levels can
    // be compared.
    const Strings folders = {"SavedFiles", ".certificate", ".hostConf", "Inbox", ".KeyFiles", "Work", "Work/Inbox",
                             "Work/.KeyFiles", "Work/.hostConf"};
    for (const auto& f : folders) ASSERT_TRUE(FileManager::createDirectory(documents() + "/" + f));
    for (const auto& f : {"BoxCoreDataStore.sqlite", ".flurrySent12", "flurryResponse.x", "notes.txt", ".profile",
                          "Work/BoxCoreDataStore.sqlite"}) {
        keytest::writeFile(documents() + "/" + f, "x");
    }
    auto screen = open(CLocalFileAssistantViewController::kAssistantTypeMoveTo);
    // Three of the root's entries remain. ".profile" shows that a leading dot alone hides nothing
    // here, and "notes.txt" that files are listed even when a folder is being chosen.
    EXPECT_EQ(names(*screen), (Strings{".profile", "Work", "notes.txt"}));

    tap(*screen, "Work");
    finishAnimations();
    auto sub = screen->subAssistantViewController();
    ASSERT_TRUE(sub);
    EXPECT_EQ(nav->topViewController(), sub);
    EXPECT_EQ(sub->title(), "Work");
    // Of the four entries in "Work" just ".KeyFiles" is dropped. The other three carry names that
    // are hidden in the root but are ordinary one level down.
    EXPECT_EQ(names(*sub), (Strings{".hostConf", "BoxCoreDataStore.sqlite", "Inbox"}));

    // The move-to-here button reports the folder shown and closes the flow.
    auto moveHere = sub->toolBar()->toolBarItemWithTag(CLocalFileAssistantViewController::kMoveToItemTag);
    ASSERT_TRUE(moveHere);
    EXPECT_EQ(moveHere->itemLabel()->text(), "Move Here");
    ASSERT_TRUE(driver.tapView(moveHere->itemButton())) << driver.lastError();
    finishAnimations();
    // Needs "this->" because the local list of folder names hides the member of the same name.
    EXPECT_EQ(this->folders->targets, (Strings{documents() + "/Work"}));
    EXPECT_FALSE(pickerShown());
}

TEST_F(CLocalFileAssistantTest, HiddenFileSettingHidesDotEntriesOnlyWhenItSaysNo) {
    ASSERT_TRUE(FileManager::createDirectory(keyFolder()));
    keytest::writeFile(keyFolder() + "/.hidden", "x");
    keytest::writeFile(keyFolder() + "/shown", "x");
    struct Case {
        std::optional<std::string> setting;
        Strings expected;
    } cases[] = {{std::nullopt, {".hidden", "shown"}}, {"YES", {".hidden", "shown"}}, {"NO", {"shown"}}};
    for (const auto& c : cases) {
        // The setting is stored for the rest of the test, so the case without it has to come
        // first.
        if (c.setting) UserDefaults::standard().setString("isShowHiddenFile", *c.setting);
        auto screen = CLocalFileAssistantViewController::initViewController();
        screen->setAssistantType(CLocalFileAssistantViewController::kAssistantTypeSelectKey);
        // Reads the list directly, with no window or navigation controller. No folder is set, so
        // the type alone leads to the key folder.
        screen->getFileListFormLocal();
        EXPECT_EQ(names(*screen), c.expected) << c.setting.value_or("absent");
    }
}

TEST_F(CLocalFileAssistantTest, KeyChoiceOpensAnEmptyKeyFolderItMadeWithTheHintRowAndNoSwipe) {
    // Makes sure the folder is absent at the start, so finding it afterwards proves that the
    // screen made it.
    ASSERT_FALSE(FileManager::fileExistsAtPath(keyFolder()));
    auto screen = open(CLocalFileAssistantViewController::kAssistantTypeSelectKey);
    EXPECT_TRUE(FileManager::isDirectory(keyFolder()));
    EXPECT_EQ(screen->folderPath(), keyFolder());
    auto table = screen->contentTableView();
    // There are no files, yet the table has one row, which is taken up by the hint.
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    auto hint = std::dynamic_pointer_cast<CAssistantFileSelectEmptyCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->tipLabel()->text(), "No key files yet: put your private keys into the key folder");
    EXPECT_FALSE(table->swipeRowAtIndexPath({0, 0}));
    // The table accepts the tap, but the hint isn't a file, so nothing is reported.
    EXPECT_TRUE(table->tapRowAtIndexPath({0, 0}));
    EXPECT_TRUE(keys->reports.empty());
    EXPECT_EQ(screen->title(), "Choose a Private Key");
}

TEST_F(CLocalFileAssistantTest, PemKeysAreReportedAfterTheRowAnimationAndACertificateIsNot) {
    struct Case {
        const char* fixture;
        bool reported;
    } cases[] = {
        {"rsa-pem.key", true},
        {"rsa-pem-encrypted.key", true},  // reported as it is: the editor holds no passphrase for it
        {"ed25519-openssh.key", true},
        {"ed25519-openssh-encrypted.key", true},
        {"ecdsa-pkcs8-encrypted.key", true},
        {nullptr, false},  // a certificate: one well-formed PEM block, but no key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture ? c.fixture : "certificate");
        // The folder is rebuilt for each case, so "id_key" is its one file. The name is the same
        // every time and has no extension, so the kind of key has to be found from the contents.
        FileManager::removeItem(keyFolder());
        ASSERT_TRUE(FileManager::createDirectory(keyFolder()));
        if (c.fixture) put(c.fixture, "id_key");
        else keytest::writeFile(keyFolder() + "/id_key", "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ\n-----END CERTIFICATE-----\n");
        keys->reports.clear();
        auto screen = open(CLocalFileAssistantViewController::kAssistantTypeSelectKey);
        tap(*screen, "id_key");
        if (!c.reported) {
            // Lets all pending animations finish first, so a late report or alert would be caught
            // too. The picker stays open in this case and is dismissed by hand.
            finishAnimations();
            EXPECT_TRUE(keys->reports.empty());
            EXPECT_TRUE(DialogView::shownDialogs().empty()) << "not offered for conversion either";
            EXPECT_TRUE(pickerShown());
            root->dismissViewControllerAnimated(false);
            continue;
        }
        // The report is made during the tap itself. What waits for the row animation is the
        // closing of the picker, checked next at 0.9 seconds.
        EXPECT_EQ(keys->reports, (std::vector<std::optional<std::string>>{keyFolder() + "/id_key"}));
        RunLoop::main().advanceBy(0.9);
        EXPECT_TRUE(pickerShown()) << "the row animation runs for a second first";
        finishAnimations();
        EXPECT_FALSE(pickerShown());
    }
}

TEST_F(CLocalFileAssistantTest, PuTTYKeyIsConvertedIntoAPemFileBesideIt) {
    ASSERT_TRUE(FileManager::createDirectory(keyFolder() + "/team"));
    put("rsa-putty-v2-encrypted.ppk", "deploy.ppk", keyFolder() + "/team");
    // Takes the name the conversion would use first, so the new file has to become "deploy(1).pem"
    // and this one must stay as it is.
    keytest::writeFile(keyFolder() + "/team/deploy.pem", "taken");
    // Opens a subfolder of the key folder, to show that the new file goes beside its source and
    // not into the key folder itself.
    auto screen = open(CLocalFileAssistantViewController::kAssistantTypeSelectKey, keyFolder() + "/team");
    tap(*screen, "deploy.ppk");
    // A PuTTY key isn't reported on the tap; the path is handed over once the converted file
    // exists.
    EXPECT_TRUE(keys->reports.empty());
    EXPECT_EQ(topMessage(), "Info / This key must be converted to an OpenSSH key file first. Convert it?");
    ASSERT_TRUE(driver.pressAlertButton("Continue")) << driver.lastError();
    EXPECT_EQ(topMessage(), "Info / Enter the passphrase of the key");

    ASSERT_TRUE(driver.pressAlertButton("OK"));  // empty: asked again
    EXPECT_EQ(topMessage(), "Info / Enter the passphrase of the key");
    typeIntoAlert("not-the-pass");
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_EQ(topMessage(), "Warning / The passphrase is wrong. Please try again.");
    // Unlike an empty entry, a wrong passphrase ends the attempt. The picker stays open, and the
    // next try begins again with a tap on the row.
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    EXPECT_TRUE(pickerShown());

    tap(*screen, "deploy.ppk");
    ASSERT_TRUE(driver.pressAlertButton("Continue"));
    typeIntoAlert(keytest::kPass);
    ASSERT_TRUE(driver.pressAlertButton("OK"));
    const std::string converted = keyFolder() + "/team/deploy(1).pem";
    // The delegate gets the path of the converted file, not that of the ".ppk" file that was
    // tapped.
    ASSERT_EQ(keys->reports, (std::vector<std::optional<std::string>>{converted}));
    EXPECT_EQ(topMessage(), "Info / The key was converted.");
    finishAnimations();
    EXPECT_FALSE(pickerShown());
    EXPECT_EQ(keytest::readFile(keyFolder() + "/team/deploy.pem"), "taken");
    struct stat st {};
    ASSERT_EQ(::stat(converted.c_str(), &st), 0);
    // The mask strips the file type bits and leaves the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Compares the public key that ssh-keygen derives from the new file with the one belonging to
    // the PuTTY file, so the conversion must have kept the same key pair.
    EXPECT_EQ(keytest::sshKeygenPublicKey(converted, keytest::kPass),
              keytest::puttyPublicKey(keytest::fixture("rsa-putty-v2-encrypted.ppk")));
    EXPECT_EQ(warnings.end(), std::find_if(warnings.begin(), warnings.end(), [](const std::string& w) {
                  return w.find(keytest::kPass) != std::string::npos;
              })) << "the passphrase is never logged";
}

TEST_F(CLocalFileAssistantTest, CancellingTheConversionOrTappingANonKeyDoesNothing) {
    ASSERT_TRUE(FileManager::createDirectory(keyFolder()));
    put("rsa-putty-v2.ppk", "plain.ppk");
    keytest::writeFile(keyFolder() + "/readme.txt", "not a key");
    auto screen = open(CLocalFileAssistantViewController::kAssistantTypeSelectKey);
    tap(*screen, "readme.txt");
    // A file that is no key brings up no question, unlike the PuTTY key tapped next.
    EXPECT_TRUE(DialogView::shownDialogs().empty());
    tap(*screen, "plain.ppk");
    ASSERT_TRUE(driver.pressAlertButton("Cancel"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(keyFolder() + "/plain.pem"));
    // Cancelling leaves the row usable: the same key can be tapped again and converted.
    tap(*screen, "plain.ppk");
    ASSERT_TRUE(driver.pressAlertButton("Continue"));  // no passphrase: converted at once
    // "plain.pem" was free, so the name is used without a number, in contrast to "deploy(1).pem"
    // above.
    EXPECT_EQ(keys->reports, (std::vector<std::optional<std::string>>{keyFolder() + "/plain.pem"}));
}

TEST_F(CLocalFileAssistantTest, DeletionRemovesALinkNotItsTargetAndNoStillRereads) {
    ASSERT_TRUE(FileManager::createDirectory(keyFolder()));
    // Lies outside the key folder and is reachable from it just through the link, so any damage to
    // it would come from following that link.
    const std::string outside = documents() + "/precious.pem";
    keytest::writeFile(outside, "keep me");
    ASSERT_EQ(::symlink(outside.c_str(), (keyFolder() + "/link.pem").c_str()), 0);
    put("rsa-pem.key", "a.pem");
    auto screen = open(CLocalFileAssistantViewController::kAssistantTypeSelectKey);
    auto table = screen->contentTableView();

    // No: nothing removed, but a file that came meanwhile shows after the reread.
    keytest::writeFile(keyFolder() + "/b.pem", "x");
    ASSERT_TRUE(table->swipeRowAtIndexPath({0, rowOf(*screen, "a.pem")}));
    ASSERT_TRUE(table->pressDeleteConfirmation());
    // Confirming the swipe doesn't delete yet: the screen asks once more, and its own Yes or No
    // decides.
    EXPECT_EQ(topMessage(), "Delete / Delete this key file?");
    ASSERT_TRUE(driver.pressAlertButton("No"));
    finishAnimations();
    EXPECT_EQ(names(*screen), (Strings{"a.pem", "b.pem", "link.pem"}));
    // The table's row count has to follow the reread list, even though the answer was No.
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);

    // The row is looked up again because the reread moved it: the link was at row 1 after "a.pem",
    // and is at row 2 now that "b.pem" has come between them.
    ASSERT_TRUE(table->swipeRowAtIndexPath({0, rowOf(*screen, "link.pem")}));
    ASSERT_TRUE(table->pressDeleteConfirmation());
    ASSERT_TRUE(driver.pressAlertButton("Yes"));
    finishAnimations();
    EXPECT_EQ(names(*screen), (Strings{"a.pem", "b.pem"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(keytest::readFile(outside), "keep me");
}

TEST_F(CLocalFileAssistantTest, CloseReportsNoKey) {
    auto screen = open(CLocalFileAssistantViewController::kAssistantTypeSelectKey);
    ASSERT_TRUE(driver.tap("Close")) << driver.lastError();
    finishAnimations();
    // Exactly one entry, and it has no value: closing counts as an answer, so the delegate isn't
    // left waiting.
    EXPECT_EQ(keys->reports, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_FALSE(pickerShown());
}

namespace {

TEST_F(CLocalFileAssistantTest, HelpPushesAnEmptyHelpPageWithABareBackArrow) {
    auto screen = open(CLocalFileAssistantViewController::kAssistantTypeSelectKey);
    // Calls the button's handler directly instead of tapping it through the driver.
    screen->helpBtnClicked();
    finishAnimations();
    auto help = std::dynamic_pointer_cast<CKeyManualViewController>(nav->topViewController());
    ASSERT_TRUE(help);
    ASSERT_TRUE(help->webView());
    EXPECT_EQ(help->webView()->superview(), help->view());
    EXPECT_EQ(help->webView()->frame(), help->view()->bounds());
    EXPECT_FALSE(help->webView()->request()) << "nothing is loaded into it";
    EXPECT_TRUE(help->webView()->loadedRequests().empty());
    // Read from the assistant's navigation item and not from the help page's, because UIKit takes
    // the back button from the controller underneath. The empty title leaves the bare arrow.
    auto back = screen->navigationItem()->backBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "");
    // Going back returns to the same assistant object, so the visit to the help page doesn't start
    // the choice over.
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(nav->topViewController(), screen);
}

}  // namespace
