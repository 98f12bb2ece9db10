/*
 * Drives the key management screen through its own buttons and checks two things after each step:
 * what the user is shown, and what lies on disk in the test's documents folder. A test puts files
 * in place, opens the screen in a window, marks rows through their cells, presses delete, import
 * or export, and answers what comes up. Questions arrive as a presented UIAlertController, handled
 * by presented() and press(), while results arrive as a UIAlertView that takeMessage() reads and
 * answers. A file written after open() shows up once the list is reread, either by loadKeyFiles()
 * or at the end of a delete or import.
 */
#include "shell/CKeyManagementViewController.h"

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "core/CFileObject.h"
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "shell/CKeyManagementCellTableViewCell.h"

using namespace platform;

namespace {

class CKeyManagementViewControllerTest : public quilltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Works out the path but creates nothing: the first test depends on the folder being
        // absent, so that it can see the screen make it.
        keys = Container::documentsPath() + "/.KeyFiles";
    }
    void TearDown() override {
        // The screen and its window go before the base class tears down, so neither is still held
        // here while the rest of the test's surroundings are taken apart.
        screen.reset();
        window.reset();
        ShellTest::TearDown();
    }
    void write(const std::string& path, const std::string& text) {
        // An ASSERT in a helper leaves just the helper. A failed write is recorded as a failure,
        // but the calling test carries on with its next line.
        ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view(text)));
    }
    // The marker text tells a file that can't be read from one that is there but empty.
    std::string read(const std::string& path) { return FileManager::readTextFile(path).value_or("<none>"); }
    std::string useICloud() {
        const std::string iCloud = containerRoot() + "/iCloud";
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. The folder is
        // made before the container path is set, so the container already holds an empty key
        // folder when the screen first looks there.
        EXPECT_TRUE(FileManager::createDirectory(iCloud + "/Documents/keys"));
        Container::setICloudPath(iCloud);
        return iCloud + "/Documents/keys";
    }
    void open() {
        screen = CKeyManagementViewController::initViewController();
        window = showInWindow(screen);
        finishAnimations();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& record : screen->keyFiles()) out.push_back(record->stringFileName().value_or(""));
        return out;
    }
    std::shared_ptr<CKeyManagementCellTableViewCell> row(int64_t index) const {
        return std::dynamic_pointer_cast<CKeyManagementCellTableViewCell>(
            screen->tableView()->cellForRowAtIndexPath(NSIndexPath(0, index)));
    }
    // Goes through the button inside the row, which toggles: a second call for the same row takes
    // the mark off again.
    void mark(int64_t index) { row(index)->btnSelect()->tap(); }
    // The message of the one alert on screen, which is then answered.
    std::string takeMessage() {
        auto dialogs = DialogView::shownDialogs();
        // A wrong number of alerts comes back as text, so the caller's comparison fails with
        // something like "<0 alerts>" and shows what happened.
        if (dialogs.size() != 1) return "<" + std::to_string(dialogs.size()) + " alerts>";
        auto alert = std::dynamic_pointer_cast<UIAlertView>(dialogs.front());
        std::string message = alert ? alert->message() : "<no alert view>";
        // Answering the alert clears the way for the next call, which again expects exactly one.
        dialogs.front()->pressButtonAtIndex(0);
        finishAnimations();
        return message;
    }
    std::shared_ptr<UIAlertController> presented() const {
        return std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController());
    }
    void press(const std::string& title) {
        auto dialog = presented();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(dialog->pressActionWithTitle(title));
        finishAnimations();
    }

    std::string keys;
    std::shared_ptr<CKeyManagementViewController> screen;
    std::shared_ptr<UIWindow> window;
};

TEST_F(CKeyManagementViewControllerTest, ListsTheRegularFilesOfThePrivateKeyFolder) {
    // Missing folder: made private, the list empty, the label shown, and the
    // buttons ask for a selection first.
    open();
    EXPECT_TRUE(FileManager::isDirectory(keys));
    // Access is for the owner alone, as the folder holds private keys.
    EXPECT_EQ(FileManager::attributesOfItem(keys)->permissions, 0700u);
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(screen->lblNoKeys()->isHidden());
    EXPECT_EQ(screen->title(), std::optional<std::string>("Key Management"));
    // With nothing marked the reply is a plain message. takeMessage() would report a different
    // count if no alert, or a second one, had come up.
    screen->deleteButtonTouched();
    EXPECT_EQ(takeMessage(), "Select Key Files to Delete");
    screen->exportButtonTouched();
    EXPECT_EQ(takeMessage(), "Select Key Files to Export");

    write(keys + "/id_rsa", "key");
    write(keys + "/.hidden_key", "key");
    ASSERT_TRUE(FileManager::createDirectory(keys + "/sub"));
    write(keys + "/sub/inner", "key");
    screen->loadKeyFiles();
    // Of the three entries in the folder, the directory "sub" is left out and "inner" isn't
    // reached, while the dot file counts as a key like any other. The dot also sorts it ahead of
    // "id_rsa", which is why row 1 below is "id_rsa".
    EXPECT_EQ(names(), (std::vector<std::string>{".hidden_key", "id_rsa"}));
    EXPECT_TRUE(screen->lblNoKeys()->isHidden());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(row(1)->lblFileName()->text(), "id_rsa");

    // Marking is the row's button; a tap on the row itself marks nothing.
    screen->tableView()->tapRowAtIndexPath(NSIndexPath(0, 0));
    EXPECT_TRUE(screen->selectedKeyFiles().empty());
    mark(1);
    EXPECT_TRUE(row(1)->btnSelect()->isSelected());
    ASSERT_EQ(screen->selectedKeyFiles().size(), 1u);
    mark(1);
    EXPECT_TRUE(screen->selectedKeyFiles().empty());
}

TEST_F(CKeyManagementViewControllerTest, DeleteRemovesTheMarkedFilesAfterConfirmationAndRereads) {
    ASSERT_TRUE(FileManager::createDirectory(keys));
    write(keys + "/a", "a");
    write(keys + "/b", "b");
    open();
    mark(0);
    screen->deleteButtonTouched();
    press("Cancel");
    EXPECT_TRUE(FileManager::fileExistsAtPath(keys + "/a"));
    // Meanwhile another file arrives: the reread list shows it.
    write(keys + "/c", "c");
    // Row 0 isn't marked again. Its mark outlived the Cancel; had it been lost, this press would
    // bring the "Select Key Files to Delete" message and no dialog with an OK.
    screen->deleteButtonTouched();
    press("OK");
    EXPECT_FALSE(FileManager::fileExistsAtPath(keys + "/a"));
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(screen->selectedKeyFiles().empty());
}

TEST_F(CKeyManagementViewControllerTest, ImportOffersVisibleItemsAndNeverOverwrites) {
    // Without a container there is nothing to import.
    open();
    screen->importButtonTouched();
    EXPECT_EQ(takeMessage(), "No Key to Import");

    const std::string iCloud = useICloud();
    // A container with an empty key folder gives the same answer as no container at all.
    screen->importButtonTouched();
    EXPECT_EQ(takeMessage(), "No Key to Import");
    write(iCloud + "/server_key", "from the cloud");
    write(iCloud + "/.secret", "hidden");
    write(iCloud + "/taken", "cloud copy");
    write(keys + "/taken", "local original");

    screen->importButtonTouched();
    auto sheet = presented();
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) titles.push_back(action->title());
    // ".secret" isn't offered, but "taken" is, although a key of that name exists locally. The
    // clash is found when the copy is tried, not when the sheet is built.
    EXPECT_EQ(titles, (std::vector<std::string>{"server_key", "taken", "Cancel"}));
    EXPECT_EQ(sheet->actions().back()->style(), UIAlertActionStyle::Destructive);
    press("server_key");
    EXPECT_EQ(takeMessage(), "The Key File is Imported");
    EXPECT_EQ(read(keys + "/server_key"), "from the cloud");
    // The imported copy is readable and writable by the owner alone.
    EXPECT_EQ(FileManager::attributesOfItem(keys + "/server_key")->permissions, 0600u);
    EXPECT_EQ(names(), (std::vector<std::string>{"server_key", "taken"}));

    screen->importButtonTouched();
    press("taken");
    EXPECT_EQ(takeMessage(), "Failed to Import The Key File");
    EXPECT_EQ(read(keys + "/taken"), "local original");

    // Names that are not one plain component, and items that are no
    // regular file, are refused.
    ASSERT_TRUE(FileManager::createDirectory(iCloud + "/folder"));
    // Calls the import directly, past the sheet. The first four cases pair a good source with a
    // bad name, the last two a plain name with a bad source, so each failure has one cause.
    // "../escaped" joined to the key folder would land one level up, at "escaped" in the documents
    // folder, which is the path looked at after the loop.
    for (const auto& [source, name] : std::vector<std::pair<std::string, std::string>>{
             {iCloud + "/server_key", "../escaped"},
             {iCloud + "/server_key", ".."},
             {iCloud + "/server_key", "."},
             {iCloud + "/server_key", ""},
             {iCloud + "/folder", "folder"},
             {iCloud + "/missing", "missing"}}) {
        SCOPED_TRACE(name);
        screen->importKeyName(source, name);
        EXPECT_EQ(takeMessage(), "Failed to Import The Key File");
    }
    EXPECT_FALSE(FileManager::fileExistsAtPath(Container::documentsPath() + "/escaped"));
    EXPECT_EQ(names(), (std::vector<std::string>{"server_key", "taken"}));
}

TEST_F(CKeyManagementViewControllerTest, ImportSheetPointsDownAtTheImportButtonOnThePad) {
    // The device is switched before the screen is built and before the sheet asks for its popover.
    usePad();
    const std::string iCloud = useICloud();
    write(iCloud + "/k", "k");
    open();
    screen->importButtonTouched();
    auto sheet = presented();
    ASSERT_TRUE(sheet);
    auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->barButtonItem(), screen->btnImport());
    EXPECT_EQ(popover->permittedArrowDirections(), UIPopoverArrowDirectionDown);
}

TEST_F(CKeyManagementViewControllerTest, ExportCopiesMarkedKeysAndClearsTheMarksEvenOnFailure) {
    ASSERT_TRUE(FileManager::createDirectory(keys));
    write(keys + "/a", "a");
    write(keys + "/b", "b");
    open();
    // Without a container every copy fails; the marks go all the same.
    mark(0);
    screen->exportButtonTouched();
    press("OK");
    EXPECT_EQ(takeMessage(), "Some key files could not be exported.");
    EXPECT_TRUE(screen->selectedKeyFiles().empty());
    // The mark has to go from the visible row as well as from the screen's own list of selected
    // files.
    EXPECT_FALSE(row(0)->btnSelect()->isSelected());

    const std::string iCloud = useICloud();
    // "b" is already in the cloud and "a" isn't. The export copies "a", leaves the cloud's "b" as
    // it was, and reports the whole batch as failed because of that one file.
    write(iCloud + "/b", "cloud b");
    mark(0);
    mark(1);
    screen->exportButtonTouched();
    press("OK");
    EXPECT_EQ(takeMessage(), "Some key files could not be exported.");
    EXPECT_EQ(read(iCloud + "/a"), "a");
    EXPECT_EQ(read(iCloud + "/b"), "cloud b");
    EXPECT_TRUE(screen->selectedKeyFiles().empty());

    // The copy made a moment ago would now count as taken, so it's removed to let the same export
    // succeed.
    ASSERT_TRUE(FileManager::removeItem(iCloud + "/a"));
    mark(0);
    screen->exportButtonTouched();
    press("OK");
    EXPECT_EQ(takeMessage(), "The Key Files are Exported");
    EXPECT_EQ(read(iCloud + "/a"), "a");
}

}  // namespace
