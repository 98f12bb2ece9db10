// The server list on a ".hostConf" folder holding the three server kinds and
// the files it must pass over: rows, the current row, edit mode, deletion by
// GUID, the kept browser of a phone, the SFTP passphrase and the picker modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "Common/ImportExportKey/KeyTestSupport.h"
#include "ServerBrowserTestSupport.h"
#include "core/CMostRecentTouch.h"
#include "core/CSecureValueStore.h"
#include "platform/services/Bundle.h"
#include "platform/services/Device.h"
#include "remote/CFTPSViewController.h"
#include "remote/CFTPViewController.h"
#include "remote/CNewServerViewController.h"
#include "remote/CSFTPViewController.h"
#include "remote/CServerInfoCell.h"
#include "remote/CServerListViewController.h"
#include "shell/CToolBarControl.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CSMBHost.h"
#include "transfer/CSFTPHost.h"

using namespace platform;

namespace {

// Saves a host record and returns the object behind it. Class and type are passed separately so
// that a test can make them disagree, and a given GUID replaces the host's own, which also decides
// the file name. The password contains the name, so each record's secret can be told apart. A
// failed save is reported with EXPECT, because ASSERT cannot be used in a function that returns a
// value.
template <class Host>
std::shared_ptr<Host> saved(const std::string& name, int64_t type, const std::string& guid = {}) {
    auto host = std::make_shared<Host>();
    host->setHostName(name);
    host->setHostType(type);
    host->setHostAddress("127.0.0.1");
    host->setHostPort(1);  // nothing listens: a browser opened here fails at once
    host->setUserName("user");
    host->setUserPassword("secret-" + name);
    if (!guid.empty()) host->setHostGUUID(guid);
    EXPECT_TRUE(host->coverSaveToFile()) << name;
    return host;
}

// Expected texts come from the same string table as the interface, so the checks do not depend on
// the language.
std::string serverListText(const std::string& key) { return Bundle::mainBundle().localizedString(key, "InfoPlist"); }

// Record files are named after the host's GUID, which is why tests can look up a server's file
// from its object.
std::string confFile(const std::string& name) { return CHostObject::hostConfPath() + "/" + name; }

// Fixture for a server list shown in a window over a folder of saved records. A test writes its
// records first, then calls showList, and afterwards finds rows by name, since the row order is
// not something the tests rely on.
class ServerListTest : public quilltest::ServerBrowserTest {
protected:
    void SetUp() override {
        ServerBrowserTest::SetUp();
        // The recent-browser store is shared by the whole process, so it is emptied before and
        // after each test; a flow left in it could be reopened by the next one.
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        // Pad is the default here. Tests of the phone flow switch the idiom themselves before they
        // show the list.
        Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Pad);
    }
    void TearDown() override {
        CMostRecentTouch::sharedRecent().cleanupMostRecent();
        ServerBrowserTest::TearDown();
        // The idiom is process-wide as well, so it goes back to Phone for whatever runs next.
        Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Phone);
    }

    // The FTP, FTPS and SFTP servers and every file the list passes over.
    void writeFixture() {
        // Of the files written below, just Alpha, Beta, Gamma and Odd become rows. The ASSERTs
        // further down leave this helper alone, not the test that called it.
        alpha = saved<CFTPHost>("Alpha", CHostObject::kHostTypeFTP);
        beta = saved<CFTPSHost>("Beta", CHostObject::kHostTypeFTPS);
        gamma = saved<CSFTPHost>("Gamma", CHostObject::kHostTypeSFTP);
        odd = saved<CFTPHost>("Odd", CHostObject::kHostTypeSFTP);  // type and class disagree
        // Class and type are those of an ordinary FTP server in this record and the next, so the
        // GUID prefix is the one thing that keeps them out of the list.
        saved<CFTPHost>("SmbPrefixed", CHostObject::kHostTypeFTP, "smb-11111111-2222-3333-4444-555555555555");
        saved<CFTPHost>("WebPrefixed", CHostObject::kHostTypeFTP, "website-11111111-2222-3333-4444-555555555555");
        saved<CSMBHost>("Share", CHostObject::kHostTypeSMB);
        // The file name has the form of a GUID, but the content is plain text and not an archive.
        ASSERT_TRUE(FileManager::writeAtomically(confFile("22222222-3333-4444-5555-666666666666"),
                                           std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r'}));
        // Builds an intact record under the wrong name: its bytes are copied to a file named after
        // another GUID and the first file is removed. The list passes it over because file name
        // and stored GUID differ.
        auto other = saved<CFTPHost>("Moved", CHostObject::kHostTypeFTP);
        auto bytes = FileManager::readFile(confFile(*other->hostGUUID()));
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(FileManager::removeItem(confFile(*other->hostGUUID())));
        ASSERT_TRUE(FileManager::writeAtomically(confFile("33333333-4444-5555-6666-777777777777"), *bytes));
    }

    // Each call builds a new list, navigation controller and window and replaces the fixture's
    // pointers, so a cell or browser fetched earlier belongs to the previous list.
    std::shared_ptr<CServerListViewController> showList(uint64_t mode) {
        list = CServerListViewController::initViewController();
        list->setControllerMode(mode);
        list->setSupportServerType("FTP");
        root = std::make_shared<UIViewController>();
        nav = std::make_shared<CNavigationController>(list);
        window = showInWindow(nav);
        finishAnimations();
        return list;
    }

    // Gives the index of the first record with this name, or -1 if there is none. The number holds
    // until the list is next reread, so tests ask again after each change.
    int64_t rowOfName(const std::string& name) {
        const auto& rows = list->dataSourceArr();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->hostName() == name) return static_cast<int64_t>(i);
        }
        return -1;
    }
    // The result is null when the table has no cell for the row or the cell is of another class,
    // so callers check it before use.
    std::shared_ptr<CServerInfoCell> cell(int64_t row) {
        return std::dynamic_pointer_cast<CServerInfoCell>(list->contentTableView()->cellForRowAtIndexPath({0, row}));
    }
    // Calls the table's delegate method directly instead of tapping, then lets the animations
    // finish so that a pushed or presented controller is in place on return.
    void select(int64_t row) {
        auto table = list->contentTableView();
        list->tableViewDidSelectRowAtIndexPath(*table, {0, row});
        finishAnimations();
    }
    // Names of the records that carry the chosen-last bit, in row order. A vector is returned, so
    // a second marked row would show up as a failure.
    std::vector<std::string> currentRows() const {
        std::vector<std::string> out;
        for (const auto& host : list->dataSourceArr()) {
            if (host->checkHostFlag(CHostObject::kHostFlagChosenLast)) out.push_back(host->hostName().value_or(""));
        }
        return out;
    }
    // Has three outcomes: no value when there is no toolbar or no Remove item on it, otherwise
    // whether that item is enabled.
    std::optional<bool> removeEnabled() const {
        auto bar = list->toolBarControl();
        auto item = bar ? bar->toolBarItemWithTag(CServerListViewController::kTagRemove) : nullptr;
        if (!item) return std::nullopt;
        return item->isEnable();
    }

    std::shared_ptr<CServerListViewController> list;
    std::shared_ptr<CFTPHost> alpha;
    std::shared_ptr<CFTPSHost> beta;
    std::shared_ptr<CSFTPHost> gamma;
    std::shared_ptr<CFTPHost> odd;
};

TEST_F(ServerListTest, ShowsTheThreeServerKindsAndABlankRowForAMismatchedRecord) {
    writeFixture();
    showList(CServerListViewController::kModeHomeMenu);
    std::vector<std::string> names;
    for (const auto& host : list->dataSourceArr()) {
        names.push_back(host->hostName().value_or(""));
        // No row is current until one has been chosen.
        EXPECT_EQ(host->hostFlag(), 0u);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Odd"})) << screen();

    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        auto row = cell(rowOfName(name));
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(row->serverName(), name);
        EXPECT_EQ(row->serverDescription(), "127.0.0.1");
        EXPECT_TRUE(row->serverImage()->image()) << name;
    }
    // Rows are made afresh for every request and none is kept for reuse.
    for (int i = 0; i < 3; ++i) list->refreshAllData();
    EXPECT_EQ(list->contentTableView()->reusePoolSize(CServerInfoCell::kReuseIdentifier), 0u);
    // Four records and four subviews: after three refreshes the cells of the earlier rounds are
    // gone and have not piled up.
    EXPECT_EQ(list->contentTableView()->subviews().size(), 4u);

    auto blank = cell(rowOfName("Odd"));
    ASSERT_TRUE(blank);
    // The record itself still has its name, or rowOfName would not have found it; it is the cell
    // that stays blank when class and type disagree.
    EXPECT_FALSE(blank->serverName());
    EXPECT_FALSE(blank->serverImage()->image());

    // A tap on the blank row opens nothing.
    select(rowOfName("Odd"));
    EXPECT_EQ(nav->topViewController(), list);
    EXPECT_FALSE(list->ftpViewController() || list->ftpsViewController() || list->sftpViewController());
}

TEST_F(ServerListTest, AnEmptyFolderShowsOneInertRowAndNoneInEditMode) {
    ASSERT_TRUE(FileManager::createDirectory(CHostObject::hostConfPath()));
    showList(CServerListViewController::kModeHomeMenu);
    auto table = list->contentTableView();
    // The one row is the "no server" text, not a record, so the number of rows and the number of
    // records differ here.
    ASSERT_EQ(list->tableViewNumberOfRowsInSection(*table, 0), 1);
    EXPECT_NE(screen().find(serverListText("ServerList_Cell_No_Server_Key")),
              std::string::npos)
        << screen();
    select(0);
    EXPECT_EQ(nav->topViewController(), list);

    list->editButtonClicked();
    // Edit mode drops the placeholder, as there is no record behind it to edit or delete.
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*table, 0), 0);
}

TEST_F(ServerListTest, OneCurrentRowSurvivesEditorRoundTripsAndRereading) {
    writeFixture();
    showList(CServerListViewController::kModeHomeMenu);
    list->editButtonClicked();
    for (const char* name : {"Alpha", "Beta"}) {
        // In edit mode a tap opens the editor for the record instead of a browser.
        select(rowOfName(name));
        auto editor = std::dynamic_pointer_cast<CNewServerViewController>(nav->topViewController());
        ASSERT_TRUE(editor) << name;
        EXPECT_EQ(editor->hostItem()->hostName(), name);
        nav->popViewControllerAnimated(false);
        finishAnimations();
        EXPECT_EQ(nav->topViewController(), list);
    }
    EXPECT_TRUE(list->contentTableView()->isEditing()) << "returning from the editor keeps edit mode";
    // Alpha was chosen first and then Beta, so the mark has moved on and not been added to.
    EXPECT_EQ(currentRows(), std::vector<std::string>{"Beta"});
    // Rereading takes the records from the folder again, and the current row has to be carried
    // across that.
    list->refreshAllData();
    EXPECT_EQ(currentRows(), std::vector<std::string>{"Beta"});
}

TEST_F(ServerListTest, MarksEnableRemoveAndDoneClearsThem) {
    writeFixture();
    showList(CServerListViewController::kModeHomeMenu);
    // An optional tested as a condition asks whether it has a value, so this means that no Remove
    // item exists. The later comparisons with false mean that the item exists but is disabled.
    EXPECT_FALSE(removeEnabled()) << "outside edit mode the item is New Server";
    list->editButtonClicked();
    finishAnimations();
    EXPECT_EQ(removeEnabled(), false);
    for (const char* name : {"Alpha", "Gamma"}) {
        auto row = cell(rowOfName(name));
        ASSERT_TRUE(row && !row->selectButton()->isHidden()) << name;
        EXPECT_TRUE(driver.tapView(row->selectButton())) << driver.lastError();
    }
    EXPECT_EQ(removeEnabled(), true);
    EXPECT_NE(screen().find("marked"), std::string::npos) << screen();

    list->doneButtonClicked();
    finishAnimations();
    // Edit mode is entered again because the marks and the Remove item can be seen just there;
    // leaving it must have cleared both marks.
    list->editButtonClicked();
    finishAnimations();
    EXPECT_EQ(removeEnabled(), false);
    EXPECT_EQ(screen().find("marked"), std::string::npos) << screen();

    // Two marks and Remove, Yes: both files go, the others stay.
    for (const char* name : {"Alpha", "Gamma"}) {
        EXPECT_TRUE(driver.tapView(cell(rowOfName(name))->selectButton())) << driver.lastError();
    }
    ASSERT_EQ(removeEnabled(), true);
    // Sends the toolbar item's tag straight to the list. The files are removed after the dialog is
    // answered with Yes.
    list->didItemClicked(CServerListViewController::kTagRemove);
    finishAnimations();
    answerDialog(std::nullopt, serverListText("Alert_Button_Yes_Key"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(confFile(*alpha->hostGUUID())));
    EXPECT_FALSE(FileManager::fileExistsAtPath(confFile(*gamma->hostGUUID())));
    EXPECT_TRUE(FileManager::fileExistsAtPath(confFile(*beta->hostGUUID())));
    // Four rows less the two marked ones leaves Beta and Odd.
    EXPECT_EQ(list->dataSourceArr().size(), 2u);
}

TEST_F(ServerListTest, SwipeDeleteAsksAndRemovesTheRecordItNamed) {
    writeFixture();
    showList(CServerListViewController::kModeHomeMenu);
    const std::string yes = serverListText("Alert_Button_Yes_Key");
    const std::string no = serverListText("Alert_Button_No_Key");
    // The key is made from the GUID and the field name. It is worked out while the record exists,
    // so the secret can still be looked up once the file has gone.
    const std::string betaKey = CHostObject::secureKeyForField(*beta->hostGUUID(), "kUserPassword");

    // Proves that the secret was stored to begin with; without this, its absence at the end would
    // show nothing.
    ASSERT_EQ(CSecureValueStore::getSecureValueForKey(betaKey), "secret-Beta");

    auto table = list->contentTableView();
    list->tableViewCommitEditingStyleForRowAtIndexPath(*table, UITableViewCellEditingStyle::Delete,
                                                       {0, rowOfName("Beta")});
    finishAnimations();
    answerDialog(std::nullopt, no);
    EXPECT_TRUE(FileManager::fileExistsAtPath(confFile(*beta->hostGUUID())));

    // The list is reread while the question is up and a server above it
    // has gone, so the swiped row number now names another server or none.
    const auto last = list->dataSourceArr().back();
    // A server standing before it, not Beta, whose secret is checked below.
    const auto first = list->dataSourceArr()[list->dataSourceArr().front()->hostName() == "Beta" ? 1 : 0];
    const std::string lastName = last->hostName().value_or("");
    list->tableViewCommitEditingStyleForRowAtIndexPath(*table, UITableViewCellEditingStyle::Delete,
                                                       {0, rowOfName(lastName)});
    finishAnimations();
    // The swipe named row 3 of four. With an earlier server gone and the list reread, the rows run
    // from 0 to 2, so a deletion by row number would miss; the one confirmed below must still
    // reach the record that was swiped.
    ASSERT_TRUE(FileManager::removeItem(confFile(*first->hostGUUID())));
    list->refreshAllData();
    answerDialog(std::nullopt, yes);
    EXPECT_FALSE(FileManager::fileExistsAtPath(confFile(*last->hostGUUID())));
    EXPECT_EQ(rowOfName(lastName), -1);
    // Four servers, less the one removed from the folder and the one deleted by the answer.
    EXPECT_EQ(list->dataSourceArr().size(), 2u) << "the other two servers stay";
    for (const auto& host : list->dataSourceArr()) {
        EXPECT_TRUE(FileManager::fileExistsAtPath(confFile(*host->hostGUUID()))) << host->hostName().value_or("");
    }

    // Yes on Beta removes its file and its keychain secret.
    if (rowOfName("Beta") >= 0) {
        list->tableViewCommitEditingStyleForRowAtIndexPath(*table, UITableViewCellEditingStyle::Delete,
                                                           {0, rowOfName("Beta")});
        finishAnimations();
        answerDialog(std::nullopt, yes);
    }
    EXPECT_FALSE(FileManager::fileExistsAtPath(confFile(*beta->hostGUUID())));
    EXPECT_FALSE(CSecureValueStore::getSecureValueForKey(betaKey)) << "the keychain secret goes with the file";
}

TEST_F(ServerListTest, PhoneOpensTheKeptFlowOfAnEqualServerAndForgetsItForAnother) {
    writeFixture();
    // Has to come before the list is shown, as SetUp has chosen Pad.
    Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Phone);
    showList(CServerListViewController::kModeHomeMenu);
    // The browser kept from an earlier opening of Alpha, which then carried
    // the current-row bit as the tapped record does.
    auto keptHost = CHostObject::hostObjectWithSavedFile(*alpha->hostGUUID(), {CFTPHost::kArchiveClassName});
    ASSERT_TRUE(keptHost);
    keptHost->setHostFlag(CHostObject::kHostFlagChosenLast);
    // A bare navigation controller is enough here, because the test just checks that this very
    // object is presented again.
    auto keptFlow = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    CMostRecentTouch::sharedRecent().addRecordTypeHostObjViewController(CMostRecentRecord::kTypeFTP, keptHost,
                                                                        keptFlow);

    select(rowOfName("Alpha"));
    EXPECT_EQ(nav->presentedViewController(), keptFlow);
    EXPECT_FALSE(list->ftpViewController()) << "no new browser for an equal server";
    // The kept flow is taken down first, so that choosing Beta starts from the list with nothing
    // presented over it.
    keptFlow->dismissViewControllerAnimated(false);
    finishAnimations();

    select(rowOfName("Beta"));
    const auto& kept = CMostRecentTouch::sharedRecent().mostRecentArr();
    // One entry, now of type FTPS: opening Beta has replaced the kept Alpha flow and not joined
    // it.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front()->type(), CMostRecentRecord::kTypeFTPS);
    ASSERT_TRUE(list->ftpsViewController());
    EXPECT_EQ(list->ftpsViewController()->controllerMode(), CServerListViewController::kModeServerPhone);
}

TEST_F(ServerListTest, EncryptedKeyAsksForThePassphraseBeforeAnyBrowser) {
    Device::currentDevice().setUserInterfaceIdiom(DeviceIdiom::Phone);
    const std::string keyFolder = CSFTPHost::defaultKeyFileDirectory();
    ASSERT_TRUE(FileManager::createDirectory(keyFolder));
    keytest::copyFixture("rsa-pem-encrypted.key", keyFolder, "team.pem");
    auto host = std::make_shared<CSFTPHost>();
    host->setHostName("Keyed");
    host->setHostType(CHostObject::kHostTypeSFTP);
    host->setHostAddress("127.0.0.1");
    host->setHostPort(1);
    host->setLoginType(SFTPLoginType::PrivateKey);
    // The record holds a bare file name; the key was copied under that name into the default key
    // folder above.
    host->setKeyfileName("team.pem");
    ASSERT_TRUE(host->coverSaveToFile());
    // The file's bytes are kept so that the end of the test can show that the passphrase was not
    // written to the record.
    const auto fileBefore = FileManager::readFile(confFile(*host->hostGUUID()));
    showList(CServerListViewController::kModeHomeMenu);

    const std::string ok = serverListText("Alert_Button_OK_Key");
    select(0);
    EXPECT_FALSE(list->sftpViewController()) << "no browser before the passphrase";
    EXPECT_TRUE(CMostRecentTouch::sharedRecent().mostRecentArr().empty());
    answerDialog(std::string(), ok);  // empty: asked again
    EXPECT_FALSE(list->sftpViewController());
    answerDialog(std::string("wrong"), ok);  // warns, opens nothing
    EXPECT_NE(screen().find(serverListText("IK_Input_Correct_Passphrase_Again_Key")),
              std::string::npos)
        << screen();
    // Closes the warning. The question does not come back by itself, so the row is chosen again
    // below to start over.
    answerDialog(std::nullopt, ok);
    EXPECT_FALSE(list->sftpViewController());
    EXPECT_EQ(nav->topViewController(), list);

    select(0);
    // Looked at as the answer is given: the browser's connection to the
    // closed port fails on a worker and closes its level once the run loop
    // delivers that, as soon as the next turn on a machine that is quick.
    auto field = std::dynamic_pointer_cast<platform::UITextField>(platform::UIView::currentFirstResponder());
    // The passphrase field of the dialog is expected to hold the focus. Without this check a
    // missing dialog would crash the test on the next line.
    ASSERT_TRUE(field);
    field->setText(keytest::kPass);
    ASSERT_TRUE(driver.pressAlertButton(ok)) << driver.lastError();
    auto browser = list->sftpViewController();
    ASSERT_TRUE(browser);
    // Opened as without a passphrase: in a flow of its own, kept for reuse.
    EXPECT_EQ(nav->topViewController(), list);
    auto flow = std::dynamic_pointer_cast<UINavigationController>(nav->presentedViewController());
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->viewControllers().front(), browser);
    ASSERT_EQ(CMostRecentTouch::sharedRecent().mostRecentArr().size(), 1u);
    // The store keeps the whole flow and not the browser inside it, so the same navigation
    // controller can be presented again.
    EXPECT_EQ(CMostRecentTouch::sharedRecent().mostRecentArr().front()->viewController(), flow);
    // The run loop may now deliver the failed connection and close the level. The local pointer
    // keeps the browser alive, so its mode and host can still be read.
    finishAnimations();
    EXPECT_EQ(browser->controllerMode(), CServerListViewController::kModeServerPhone);
    // The passphrase lives in the browser's host object in memory, while the saved record stays
    // byte for byte the same.
    EXPECT_EQ(browser->hostObject()->keyfilePassphrase(), keytest::kPass);
    EXPECT_EQ(FileManager::readFile(confFile(*host->hostGUUID())), fileBefore) << "the record file is not rewritten";
}

TEST_F(ServerListTest, PickerModesChooseAServerWithoutToolbarOrEditButton) {
    writeFixture();
    for (uint64_t mode : {CServerListViewController::kModeUploadTo, CServerListViewController::kModeDownloadFrom}) {
        // Names the mode in any failure message, since both passes run the same checks.
        SCOPED_TRACE(mode);
        showList(mode);
        EXPECT_FALSE(list->toolBarControl());
        EXPECT_FALSE(list->isNeedNavEditButton());
        EXPECT_TRUE(list->isNeedNavCloseButton());
        EXPECT_TRUE(hasBarButton("(close)")) << screen();
        EXPECT_FALSE(hasBarButton("(edit)")) << screen();
        select(rowOfName("Beta"));
        // The browser the list made; its listing of an unreachable host may
        // already have failed and closed its level, so it is not looked for
        // on top of the stack.
        auto browser = list->ftpsViewController();
        ASSERT_TRUE(browser);
        // The browser takes over the mode of the list that opened it, so it knows whether it is
        // picking an upload target or a download source.
        EXPECT_EQ(browser->controllerMode(), mode);
        EXPECT_EQ(browser->title(), "Beta");
        select(rowOfName("Odd"));
        // The pointer is unchanged, so choosing the mismatched record neither replaced nor dropped
        // the browser made for Beta.
        EXPECT_EQ(list->ftpsViewController(), browser) << "a mismatched record opens nothing";
        EXPECT_FALSE(list->ftpViewController());
        EXPECT_FALSE(list->sftpViewController());
    }
}

}  // namespace
