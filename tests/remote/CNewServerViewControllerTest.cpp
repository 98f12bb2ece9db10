/*
 * Drives the form that creates or edits an FTP, FTPS or SFTP server, from the typed fields through
 * the checks to the file that is saved. Each test opens an editor above a plain root controller,
 * chooses a type, types into fields found by tag, and then either calls the check directly or taps
 * the connect button. Results are read from the editor's draft, from the icons and rows of the
 * form, and from the host read back by its GUID. Values live in the draft until a save, which is
 * why several tests look at both draft and field.
 */
#include "remote/CNewServerViewController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "Common/ImportExportKey/KeyTestSupport.h"
#include "platform/driver/UIDriver.h"
#include "platform/services/Bundle.h"
#include "platform/services/FileManager.h"
#include "platform/ui/UISegmentedControl.h"
#include "remote/CNewServerCell.h"
#include "shell/ShellTestSupport.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CSFTPHost.h"

using namespace platform;
using Editor = CNewServerViewController;

namespace {

// Expected alert texts are looked up by key, so the tests do not depend on the wording or the
// language of the messages.
std::string text(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// A file that cannot be read gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
    auto bytes = FileManager::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

}  // namespace

class CNewServerViewControllerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // An empty controller takes the place of the server list at the bottom of the stack, so
        // that an editor has something to return to when it leaves.
        list = std::make_shared<UIViewController>();
        nav = CNavigationController::initWithRootViewControllerNavigationStyle(list, 0);
        window = showInWindow(nav);
        driver.setWindow(window);
    }

    // Without a host the form starts a new definition; with one it edits that definition. Mode and
    // host are set before the push, so both are in place when the form first appears.
    std::shared_ptr<Editor> open(std::shared_ptr<CHostObject> host = nullptr) {
        auto editor = Editor::initViewController();
        editor->setControllerMode(Editor::kFormMode);
        editor->setHostItem(std::move(host));
        nav->pushViewController(editor, true);
        finishAnimations();
        return editor;
    }
    // Types into a field as a finger would: the form scrolled until its row
    // shows, focus, text, focus away.
    static void type(Editor& editor, int64_t tag, const std::string& value) {
        // A failed ASSERT in this helper ends only the helper, not the test that called it; the
        // test goes on with the field unchanged.
        auto field = editor.fieldWithTag(tag);
        ASSERT_TRUE(field) << tag;
        if (auto table = editor.contentTableView()) {
            // A field whose row is scrolled out of sight belongs to no window and cannot take
            // focus. The table is moved in steps of 100, and the loop runs on past the end so that
            // the last position is tried too: with an end of 250 the offsets are 0, 100, 200 and
            // then 250.
            const double end = table->maximumContentOffset().y;
            for (double y = 0; !field->windowPointer() && y < end + table->bounds().height(); y += 100) {
                table->setContentOffset(Point{0, std::min(y, end)});
            }
        }
        ASSERT_TRUE(field->becomeFirstResponder());
        field->setText(value);
        // Focus is given up again so that editing has ended before the caller looks at the draft
        // or the icons.
        ASSERT_TRUE(field->resignFirstResponder());
    }
    void chooseType(Editor& editor, int64_t type) {
        auto cell = editor.serverTypeCell();
        ASSERT_TRUE(cell);
        // 2 picks FTP and 3 picks FTPS; any other number, 4 in these tests, picks SFTP. The button
        // must be visible, so this suits new definitions: a saved one shows only the button of its
        // own type.
        auto button = type == 2 ? cell->ftpButton : type == 3 ? cell->ftpsButton : cell->sftpButton;
        ASSERT_TRUE(driver.tapView(button)) << driver.lastError();
    }
    void fill(Editor& editor, int64_t type, const std::string& host = "example.com") {
        // The type comes first because it decides which rows the form has and fills in the default
        // port. Path and port are left as the form shows them.
        chooseType(editor, type);
        type_(editor, Editor::kTagName, "Work");
        type_(editor, Editor::kTagHost, host);
        type_(editor, Editor::kTagUserName, "me");
        type_(editor, Editor::kTagPassword, "s3cret-pw");
    }
    // Inside fill the parameter called type hides the function of that name, so the calls there go
    // through this second name.
    static void type_(Editor& editor, int64_t tag, const std::string& value) { type(editor, tag, value); }
    // The message of the alert a check raised (closing it), or "" when none.
    std::string checkMessage(Editor& editor) {
        // The result and the alert must agree. A pass with an alert on screen and a refusal
        // without one each return a text of their own, which matches no expected message and so
        // fails the comparison in the calling test.
        const bool passed = editor.checkValue();
        auto top = DialogView::topDialog();
        if (passed) return top ? "passed, yet " + top->message() : "";
        if (!top) return "refused without alert";
        std::string message = top->message();
        EXPECT_EQ(top->title(), text("Alert_Title_Error_Key"));
        // The alert is closed here, otherwise the next check would find it still on top and take
        // it for its own.
        top->pressButtonAtIndex(0);
        return message;
    }
    void save(Editor& editor) {
        // The connect button is fetched from the editor's cache by key and not by row number,
        // because the number of rows changes with the server type and the log-in choice.
        auto cell = std::dynamic_pointer_cast<CNewServerButtonCell>(editor.cachedCell("ConnetBtnKey"));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver.tapView(cell->connectButton)) << driver.lastError();
        finishAnimations();
    }
    std::shared_ptr<UIImage> icon(Editor& editor, int64_t tag) {
        // Field cells are cached under their tag written as a decimal number.
        auto cell = std::dynamic_pointer_cast<CNewServerFieldCell>(editor.cachedCell(std::to_string(tag)));
        return cell ? cell->infoImageView->image() : nullptr;
    }
    std::string iconName(Editor& editor, int64_t tag) {
        auto image = icon(editor, tag);
        // A cell without a picture and a cell that is not in the cache both read as none.
        return image ? image->name() : "none";
    }
    // Loads the saved host from its file, accepting the three host classes. The result is null
    // when the stored object is not a T, so reading an FTP host as CSFTPHost fails the caller's
    // assertion.
    template <class T>
    std::shared_ptr<T> readBack(const std::optional<std::string>& guid) {
        return std::dynamic_pointer_cast<T>(CHostObject::hostObjectWithSavedFile(
            guid.value_or(""), {CFTPHost::kArchiveClassName, CFTPSHost::kArchiveClassName, CSFTPHost::kArchiveClassName}));
    }
    std::string keyFolder() const { return documents() + "/.KeyFiles"; }

    std::shared_ptr<UIViewController> list;
    std::shared_ptr<CNavigationController> nav;
    std::shared_ptr<UIWindow> window;
    UIDriver driver;
};

TEST_F(CNewServerViewControllerTest, ChecksRunInOrderAndRefuseWhatTheyMust) {
    const std::string ok;
    struct Case {
        const char* name;
        int64_t type;  // 0: none chosen
        std::string host, path, port;
        std::string expected;  // message key; empty: passes
    };
    // Forty small letters followed by a capital: the host is refused only because of its last
    // character. A pattern with nested repeats could try a vast number of ways to split the
    // letters before giving up, so this case also needs the check to finish in reasonable time.
    const std::string slowHost = std::string(40, 'a') + "A";
    // Apart from the first case, each one has valid values with at most one spoiled, so the
    // message names the check that refused it. The first leaves out type, name and host together
    // and expects the message about the type, which must therefore be checked before the others.
    // The accepted ports run from 1 to 65534. The number of 20 digits is 2^64 + 21 and would look
    // like port 21 if it wrapped round.
    const Case cases[] = {
        {"no type, even with no name", 0, "", "/", "21", "Alert_Message_ServerTypeInvalid_Key"},
        {"port 0", 2, "example.com", "/", "0", "Alert_Message_PortDefault_Key"},
        {"port 1", 2, "example.com", "/", "1", ok},
        {"port 65534", 2, "example.com", "/", "65534", ok},
        {"port 65535", 2, "example.com", "/", "65535", "Alert_Message_PortDefault_Key"},
        {"port -5", 2, "example.com", "/", "-5", "Alert_Message_PortDefault_Key"},
        {"port of 20 digits", 2, "example.com", "/", "18446744073709551637", "Alert_Message_PortDefault_Key"},
        {"path /", 3, "example.com", "/", "21", ok},
        {"path ~x", 3, "example.com", "~x", "21", ok},
        {"path x", 3, "example.com", "x", "21", "Alert_Message_RemotePathDefault_Key"},
        {"empty path", 3, "example.com", "", "21", "Alert_Message_RemotePathDefault_Key"},
        {"capital first", 2, "Ftp.x.com", "/", "21", "Alert_Message_HostNameInvalid_Key"},
        {"three letters", 2, "abc", "/", "21", "Alert_Message_HostNameInvalid_Key"},
        {"name ending in a digit", 2, "host1", "/", "21", "Alert_Message_HostNameInvalid_Key"},
        {"bare name", 2, "localhost", "/", "21", ok},
        {"address with port", 2, "192.168.1.10:2121", "/", "21", ok},
        {"user part", 2, "user@example.com", "/", "21", ok},
        {"five-digit port part", 2, "example.com:65535", "/", "21", "Alert_Message_HostNameInvalid_Key"},
        {"backtracking host", 2, slowHost, "/", "21", "Alert_Message_HostNameInvalid_Key"},
        {"empty host", 2, "", "/", "21", "Alert_Message_HostNameInvalid_Key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = open();
        // Choosing a type puts that type's default port in the field, so it has to happen before
        // the case's own port is typed.
        if (c.type) chooseType(*editor, c.type);
        if (c.type) type(*editor, Editor::kTagName, "Work");
        type(*editor, Editor::kTagHost, c.host);
        type(*editor, Editor::kTagPath, c.path);
        type(*editor, Editor::kTagPort, c.port);
        EXPECT_EQ(checkMessage(*editor), c.expected.empty() ? "" : text(c.expected));
        // The editor is taken off the stack so that each case starts with a new form above the
        // same root.
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(CNewServerViewControllerTest, SftpNeedsAUserAndEitherAKeyOrAPasswordNeverBoth) {
    ASSERT_TRUE(FileManager::createDirectory(keyFolder()));
    // The key really has to be in the folder, because the last case passes only if the chosen file
    // exists. The copy's path is returned and used in the table.
    const std::string key = keytest::copyFixture("rsa-pem.key", keyFolder(), "id.pem");
    struct Case {
        const char* name;
        std::string user, password;
        std::optional<std::string> keyPath;  // chosen in the picker: key log-in
        bool switchToKeyOnly;                // key log-in chosen, no key yet
        std::string expected;
    };
    const Case cases[] = {
        {"no user", "", "pw", std::nullopt, false, "Alert_Message_EmptyUserName_Key"},
        {"no password", "me", "", std::nullopt, false, "Alert_Message_EmptyPassword_Key"},
        {"key log-in without key", "me", "pw", std::nullopt, true, "Alert_Message_Empty_KeyFile_Key"},
        {"key that is gone", "me", "pw", keyFolder() + "/gone.pem", false, "NewServer_KeyFile_Not_Exsit_Key"},
        {"password", "me", "pw", std::nullopt, false, ""},
        {"key", "me", "pw", key, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = open();
        chooseType(*editor, 4);
        type(*editor, Editor::kTagName, "Box");
        type(*editor, Editor::kTagHost, "127.0.0.1");
        type(*editor, Editor::kTagUserName, c.user);
        type(*editor, Editor::kTagPassword, c.password);
        if (c.switchToKeyOnly) {
            // Segment 1 is the log-in by key. A password has been typed, yet it must not stand in
            // for the key that was not chosen.
            ASSERT_TRUE(editor->loginSegment()->tapSegmentAtIndex(1));
        }
        // This is the call the key picker makes with its result. It switches to log-in by key as
        // well, since these cases do not touch the segment.
        if (c.keyPath) editor->SelectLocalKeyDidSelectedPath(c.keyPath);
        EXPECT_EQ(checkMessage(*editor), c.expected.empty() ? "" : text(c.expected));
        // The check also tidies the draft. The case named key has typed pw as a password, and it
        // must be gone once the check has passed; the next block asks the same of the key file in
        // a password log-in.
        if (c.expected.empty() && c.keyPath) {
            EXPECT_FALSE(editor->draft().pServerUserPasswd()) << "a key log-in keeps no password";
        }
        if (c.expected.empty() && !c.keyPath) {
            EXPECT_FALSE(editor->draft().pServerUserKeyFile()) << "a password log-in keeps no key";
        }
        nav->popViewControllerAnimated(false);
    }
}

TEST_F(CNewServerViewControllerTest, PortAndPathIconsFollowWhatIsTyped) {
    auto editor = open();
    // The draft takes a number even when the icon calls it wrong: 65535 is kept as it is. Negative
    // numbers and letters become 0, and a number too large for 64 bits stops at the greatest
    // value.
    struct Case {
        const char* port;
        bool valid;
        uint64_t value;
    } cases[] = {
        {"21", true, 21},
        {"65534", true, 65534},
        {"65535", false, 65535},
        {"-5", false, 0},
        {"abc", false, 0},
        {"18446744073709551637", false, std::numeric_limits<uint64_t>::max()},  // not wrapped round to 21
    };
    for (const auto& c : cases) {
        type(*editor, Editor::kTagPort, c.port);
        EXPECT_EQ(iconName(*editor, Editor::kTagPort), c.valid ? Editor::kImageValid : Editor::kImageInvalid) << c.port;
        EXPECT_EQ(editor->draft().pServerPort(), c.value) << c.port;
    }
    type(*editor, Editor::kTagPath, "pub");
    EXPECT_EQ(iconName(*editor, Editor::kTagPath), Editor::kImageInvalid);
    // A refused path is emptied in the draft only, so the draft and the visible field differ here
    // on purpose.
    EXPECT_EQ(editor->draft().pServerPath(), "");
    EXPECT_EQ(editor->fieldWithTag(Editor::kTagPath)->text(), "pub") << "the field keeps what was typed";

    // FTP: clearing a user name that shows no icon leaves it without one;
    // SFTP marks it wrong.
    chooseType(*editor, 2);
    type(*editor, Editor::kTagUserName, "");
    EXPECT_EQ(iconName(*editor, Editor::kTagUserName), "none");
    chooseType(*editor, 4);
    type(*editor, Editor::kTagUserName, "");
    EXPECT_EQ(iconName(*editor, Editor::kTagUserName), Editor::kImageInvalid);
}

TEST_F(CNewServerViewControllerTest, TypeSwitchKeepsThePasswordCellAndTheLoginChoiceShowsTheKeyRow) {
    auto editor = open();
    chooseType(*editor, 2);
    EXPECT_EQ(editor->fieldWithTag(Editor::kTagPort)->text(), "21");
    type(*editor, Editor::kTagPassword, "typed-pw");
    auto table = editor->contentTableView();
    // With FTP the password is row 6. SFTP puts the log-in choice there and moves the password to
    // row 7. The cells are compared as pointers, because it has to be the same object, with its
    // typed text, and not a new one.
    auto passwordCell = table->cellForRowAtIndexPath({0, 6});
    chooseType(*editor, 4);
    EXPECT_EQ(editor->fieldWithTag(Editor::kTagPort)->text(), "22");
    ASSERT_EQ(table->numberOfRowsInSection(0), 9);
    EXPECT_TRUE(std::dynamic_pointer_cast<CNewServerLoginSelectCell>(table->cellForRowAtIndexPath({0, 6})));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 7}), passwordCell);
    EXPECT_EQ(editor->fieldWithTag(Editor::kTagPassword)->text(), "typed-pw");

    // Log-in by key puts the key row where the password was, and going back to segment 0 must
    // bring the old password cell back.
    ASSERT_TRUE(editor->loginSegment()->tapSegmentAtIndex(1));
    auto keyRow = std::dynamic_pointer_cast<CNewServerKeyFileCell>(table->cellForRowAtIndexPath({0, 7}));
    ASSERT_TRUE(keyRow);
    EXPECT_EQ(keyRow->keyLabel->text(), text("NewServer_Select_Key_Title_Key"));
    ASSERT_TRUE(editor->loginSegment()->tapSegmentAtIndex(0));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 7}), passwordCell);
    chooseType(*editor, 2);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 6}), passwordCell);
    // The password has outlived the change to SFTP, the key row and the way back, in the draft as
    // well as in the cell.
    EXPECT_EQ(editor->draft().pServerUserPasswd(), "typed-pw");
}

TEST_F(CNewServerViewControllerTest, EachTypeIsSavedWithItsSecretsOnlyInTheKeychain) {
    for (int64_t kind : {CHostObject::kHostTypeFTP, CHostObject::kHostTypeFTPS, CHostObject::kHostTypeSFTP}) {
        SCOPED_TRACE(kind);
        auto editor = open();
        fill(*editor, kind);
        // Path and port differ from the values the form fills in, so finding them in the saved
        // file shows that the typed ones were stored.
        type(*editor, Editor::kTagPath, "~/pub");
        type(*editor, Editor::kTagPort, "2121");
        save(*editor);
        EXPECT_TRUE(DialogView::shownDialogs().empty());
        // Leaving the form is the sign of success; a refused save would have left an alert and the
        // editor on top.
        EXPECT_NE(nav->topViewController(), editor) << "a saved editor leaves";
        const auto guid = editor->draft().pServerGUUID();
        ASSERT_TRUE(guid);
        // The raw bytes of the file are searched, so the password would be noticed wherever in the
        // record it stood. Reading the host back below must still return it.
        EXPECT_EQ(slurp(CHostObject::hostConfPath() + "/" + *guid).find("s3cret-pw"), std::string::npos);
        // The record is cast to the base class common to all three types, so one set of checks
        // serves each turn of the loop.
        auto record = std::dynamic_pointer_cast<CHostServerRecord>(readBack<CHostObject>(guid));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->hostType(), kind);
        EXPECT_EQ(record->hostName(), "Work");
        EXPECT_EQ(record->hostAddress(), "example.com");
        EXPECT_EQ(record->defaultRemotePath(), "~/pub");
        EXPECT_EQ(record->hostPort(), 2121u);
        EXPECT_EQ(record->userName(), "me");
        EXPECT_EQ(record->userPassword(), "s3cret-pw") << "found again through the keychain";
        if (auto sftp = std::dynamic_pointer_cast<CSFTPHost>(record)) {
            EXPECT_EQ(sftp->loginType(), SFTPLoginType::PasswordOrInteractive);
        }

        // Opened again, it shows its stored state, and a second save keeps its file.
        auto again = open(record);
        EXPECT_EQ(again->draft().pServerGUUID(), guid);
        EXPECT_EQ(again->fieldWithTag(Editor::kTagPassword)->text(), "s3cret-pw");
        type(*again, Editor::kTagName, "Renamed");
        save(*again);
        // The same GUID means that the second save wrote over the first file and did not add
        // another definition to the list.
        EXPECT_EQ(again->draft().pServerGUUID(), guid);
        EXPECT_EQ(readBack<CHostObject>(guid)->hostName(), "Renamed");
    }
}

TEST_F(CNewServerViewControllerTest, FtpsTrustAndItsCertificateHoldOnlyForTheSameAddress) {
    // Only whether a certificate is stored matters in this test; its bytes are not compared.
    const std::vector<uint8_t> der = {0x30, 0x82, 0x01, 0x0a};
    for (bool changeAddress : {false, true}) {
        SCOPED_TRACE(changeAddress ? "address changed" : "address kept");
        auto stored = std::make_shared<CFTPSHost>();
        stored->setHostName("Secure");
        stored->setHostAddress("ftps.example.com");
        stored->setHostPort(21);
        stored->setDefaultRemotePath("/");
        stored->setIsTrustHost(true);
        stored->setTrustedCertificate(der);
        stored->setCertSubject("CN=ftps.example.com");
        stored->setCertStartDate("2026-01-01");
        stored->setCertExpireDate("2027-01-01");
        // The host is saved first, so the editor works on a definition that already has a file and
        // a GUID to find it by.
        ASSERT_TRUE(stored->coverSaveToFile());

        auto editor = open(stored);
        if (changeAddress) type(*editor, Editor::kTagHost, "other.example.com");
        save(*editor);
        auto saved = readBack<CFTPSHost>(stored->hostGUUID());
        ASSERT_TRUE(saved);
        // Trust was given for one address, so a new address must lose both the flag and the
        // certificate, or another server would be accepted without a question. With the address
        // unchanged both stay.
        EXPECT_EQ(saved->isTrustHost(), !changeAddress);
        EXPECT_EQ(saved->trustedCertificate().has_value(), !changeAddress);
        // The descriptive texts are kept in both turns of the loop; only the flag and the
        // certificate depend on the address.
        EXPECT_EQ(saved->certSubject(), "CN=ftps.example.com");
        EXPECT_EQ(saved->certExpireDate(), "2027-01-01");
    }
}

TEST_F(CNewServerViewControllerTest, KeyChosenInASubFolderIsCopiedToTheTopUnderAFreeName) {
    ASSERT_TRUE(FileManager::createDirectory(keyFolder() + "/team"));
    keytest::copyFixture("rsa-pem.key", keyFolder() + "/team", "id.pem");
    keytest::copyFixture("ed25519-openssh.key", keyFolder(), "id.pem");  // another key, same name, at the top
    auto editor = open();
    fill(*editor, 4, "127.0.0.1");
    // The chosen key lies in a sub-folder, while the saved host holds just a file name. Saving
    // therefore has to bring a copy into the top folder.
    editor->SelectLocalKeyDidSelectedPath(keyFolder() + "/team/id.pem");
    save(*editor);
    ASSERT_TRUE(DialogView::shownDialogs().empty()) << DialogView::topDialog()->message();

    auto record = readBack<CSFTPHost>(editor->draft().pServerGUUID());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->loginType(), SFTPLoginType::PrivateKey);
    // The plain name is taken by the other key, so a number goes in before the extension: id.pem
    // becomes id(1).pem.
    EXPECT_EQ(record->keyfileName(), "id(1).pem");
    EXPECT_FALSE(record->userPassword()) << "a key log-in keeps no password";
    // The contents tell the two keys apart: the copy must be the RSA key from the sub-folder, and
    // the key already at the top must still be its old self.
    EXPECT_EQ(slurp(record->keyFilePath()), slurp(keytest::fixture("rsa-pem.key")));
    EXPECT_EQ(slurp(keyFolder() + "/id.pem"), slurp(keytest::fixture("ed25519-openssh.key"))) << "nothing replaced";
    struct stat st {};
    ASSERT_EQ(::stat(record->keyFilePath().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which let only the owner read
    // and write the private key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto again = open(record);
    EXPECT_EQ(again->draft().sftpLoginType(), SFTPLoginChoice::PrivateKey);
    // The path is built from the stored name and leads to the copy at the top, not to the
    // sub-folder the key was first chosen from.
    EXPECT_EQ(again->draft().pServerUserKeyFile(), keyFolder() + "/id(1).pem");
    auto keyRow = std::dynamic_pointer_cast<CNewServerKeyFileCell>(again->contentTableView()->cellForRowAtIndexPath({0, 7}));
    ASSERT_TRUE(keyRow);
    EXPECT_EQ(keyRow->keyLabel->text(), "id(1).pem");
    // White means that the key file was found; a missing one is shown in red.
    EXPECT_EQ(keyRow->keyLabel->textColor(), Color::whiteColor());
}

TEST_F(CNewServerViewControllerTest, SavedDefinitionShowsOnlyItsTypeAndALoginTypeOneComesBackAsTwo) {
    auto stored = std::make_shared<CSFTPHost>();
    stored->setHostName("Old");
    stored->setHostAddress("127.0.0.1");
    stored->setHostPort(22);
    stored->setDefaultRemotePath("/");
    stored->setUserName("me");
    stored->setUserPassword("pw");
    // The older log-in type is stored on purpose. Passing through the editor and a save, with
    // nothing typed, must turn it into PasswordOrInteractive.
    stored->setLoginType(SFTPLoginType::Password);
    ASSERT_TRUE(stored->coverSaveToFile());
    auto editor = open(stored);
    auto cell = editor->serverTypeCell();
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->ftpButton->isHidden());
    EXPECT_TRUE(cell->ftpsButton->isHidden());
    EXPECT_FALSE(cell->sftpButton->isHidden());
    // With the other two buttons hidden, the remaining one moves to the left edge of the row.
    EXPECT_EQ(cell->sftpButton->frame().x(), 20);
    save(*editor);
    EXPECT_EQ(readBack<CSFTPHost>(stored->hostGUUID())->loginType(), SFTPLoginType::PasswordOrInteractive);
}

TEST_F(CNewServerViewControllerTest, KeyboardShrinksTheTableOnceAndTheReturnKeyWalksTheFields) {
    auto editor = open();
    chooseType(*editor, 2);
    auto table = editor->contentTableView();
    // Measured before any field has focus, as the reference for the shrunk and the restored
    // height.
    const double height = table->frame().height();
    ASSERT_TRUE(editor->fieldWithTag(Editor::kTagName)->becomeFirstResponder());
    EXPECT_TRUE(editor->isKeyboardShown());
    EXPECT_EQ(table->frame().height(), height - UITextField::keyboardHeight());
    editor->fieldWithTag(Editor::kTagName)->setText("n");
    EXPECT_TRUE(editor->fieldWithTag(Editor::kTagName)->pressReturn());
    EXPECT_TRUE(editor->fieldWithTag(Editor::kTagHost)->isFirstResponder()) << "the next field at once";
    editor->fieldWithTag(Editor::kTagHost)->setText("h");
    EXPECT_TRUE(editor->fieldWithTag(Editor::kTagHost)->pressReturn());
    // Only the step from name to host happens at once. The one from host to path waits, so the
    // path field must not have focus yet, and the run loop is moved on by 0.25 seconds to let it
    // happen.
    EXPECT_FALSE(editor->fieldWithTag(Editor::kTagPath)->isFirstResponder());
    RunLoop::main().advanceBy(0.25);
    EXPECT_TRUE(editor->fieldWithTag(Editor::kTagPath)->isFirstResponder()) << "after its delay";
    // Three fields have had focus by now. If each of them took off the keyboard's height, the
    // table would be three keyboards shorter and not one.
    EXPECT_EQ(table->frame().height(), height - UITextField::keyboardHeight()) << "shrunk once";
    // Going to the background lets go of the field and takes the keyboard down.
    launch();
    UIApplication::sharedApplication().enterBackground();
    EXPECT_FALSE(editor->fieldWithTag(Editor::kTagPath)->isFirstResponder());
    EXPECT_FALSE(editor->isKeyboardShown());
    // The full height is back, so what was taken off when the keyboard came up has been given back
    // exactly.
    EXPECT_EQ(table->frame().height(), height);
}

TEST_F(CNewServerViewControllerTest, ReturningFromTheKeyPickerKeepsWhatWasTypedInASavedDefinition) {
    auto stored = std::make_shared<CSFTPHost>();
    stored->setHostName("Stored name");
    stored->setHostAddress("127.0.0.1");
    stored->setHostPort(22);
    stored->setDefaultRemotePath("/");
    stored->setUserName("me");
    stored->setLoginType(SFTPLoginType::PrivateKey);
    // No file of this name is put into the key folder, so the definition refers to a key that does
    // not exist.
    stored->setKeyfileName("gone.pem");
    ASSERT_TRUE(stored->coverSaveToFile());
    auto editor = open(stored);
    auto keyRow = std::dynamic_pointer_cast<CNewServerKeyFileCell>(editor->contentTableView()->cellForRowAtIndexPath({0, 7}));
    ASSERT_TRUE(keyRow);
    EXPECT_EQ(keyRow->keyLabel->textColor(), Color::redColor()) << "a key file that is gone shows in red";

    type(*editor, Editor::kTagName, "Typed name");
    // The button in the key row opens the picker, which the editor holds in
    // assistantViewControllerNav.
    ASSERT_TRUE(driver.tapView(keyRow->checkButton)) << driver.lastError();
    finishAnimations();
    ASSERT_TRUE(editor->assistantViewControllerNav());
    ASSERT_TRUE(driver.tap("Close")) << driver.lastError() << driver.screenText();
    finishAnimations();
    EXPECT_EQ(nav->topViewController(), editor);
    // Coming back from the picker is an appearance like any other, and reading the stored host
    // again at this point would put Stored name back over the unsaved text.
    EXPECT_EQ(editor->draft().pServerName(), "Typed name");
    EXPECT_EQ(editor->fieldWithTag(Editor::kTagName)->text(), "Typed name");

    // Another appearance reads the stored state again.
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    nav->popViewControllerAnimated(false);
    finishAnimations();
    // This time the form was covered by an ordinary controller and not by the picker, so the
    // unsaved name is given up for the stored one.
    EXPECT_EQ(editor->draft().pServerName(), "Stored name");
}
