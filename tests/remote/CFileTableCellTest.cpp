/*
 * Checks the file row's two layouts, its taps and its thumbnail, together with the blank row, the
 * empty-result row and a text view that refuses focus. Frames are read straight from single cells,
 * while editing, swiping and row selection go through RowList, a small table that hands out cells
 * the test can reach. The last tests register interface files first and then create the views from
 * them by name.
 */
#include "remote/CFileTableCell.h"

#include <gtest/gtest.h>

#include "platform/services/Device.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/UITableViewController.h"
#include "platform/ui/UITestSupport.h"
#include "remote/CBlankCell.h"
#include "remote/CEmptyResultCell.h"
#include "remote/CTextView_1.h"

using namespace platform;

namespace {
// One section of file rows; records the rows the table selects.
class RowList : public UITableViewController {
public:
    std::vector<int64_t> selected;
    // One ready-made cell for each row, so a test holds the very object the table shows. The
    // number must agree with the row count of 2 returned below, because the index is used
    // unchecked.
    std::vector<std::shared_ptr<CFileTableCell>> cells{std::make_shared<CFileTableCell>(),
                                                       std::make_shared<CFileTableCell>()};
    int64_t tableViewNumberOfRowsInSection(UITableView&, int64_t) override { return 2; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        return cells[ip.row()];
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const NSIndexPath& ip) override {
        selected.push_back(ip.row());
    }
};
}  // namespace

class CFileTableCellTest : public quilltest::UITest {};

TEST_F(CFileTableCellTest, LayoutsUseTheExtraWidthOfAWidePhoneOnly) {
    struct Case {
        DeviceIdiom idiom;
        double screenWidth;
        double browseName, editName, arrowX;
    };
    // A phone of 375 points has 55 more than one of 320, and they go to the name and the arrow:
    // 224 + 55 = 279, 192 + 55 = 247, 291 + 55 = 346. The pad is far wider, yet keeps the figures
    // of the narrow phone.
    for (const Case& c : {Case{DeviceIdiom::Phone, 375, 279, 247, 346}, Case{DeviceIdiom::Phone, 320, 224, 192, 291},
                          Case{DeviceIdiom::Pad, 1024, 224, 192, 291}}) {
        // Idiom and screen size come before the cell is made, because its browsing frames are read
        // straight after construction.
        Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        Device::currentDevice().setScreenSize(c.screenWidth, 768);
        auto cell = std::make_shared<CFileTableCell>();
        EXPECT_EQ(cell->fileNameLabel()->frame().width(), c.browseName) << c.screenWidth;
        EXPECT_EQ(cell->arrowImage()->frame().x(), c.arrowX);
        EXPECT_EQ(cell->dateTimeLabel()->frame(), Rect(59, 25, 127, 21));
        EXPECT_EQ(cell->fileSizeLabel()->frame(), Rect(195, 25, 88, 21));
        EXPECT_EQ(cell->fileImage()->frame(), Rect(16, 9, 30, 31));
        EXPECT_EQ(cell->thumbnailImage()->frame(), Rect(14, 7, 34, 34));
        EXPECT_TRUE(cell->selectImage()->isHidden());
        EXPECT_TRUE(cell->selectButton()->isHidden());
        // Editing moves the pictures and the name 32 points to the right to make room for the
        // selection mark. The name loses the same 32 in width, so its right edge stays put: 59 +
        // 279 and 91 + 247 are both 338. The size label also keeps its right edge, at 283, and the
        // arrow does not move.
        cell->editLayout();
        EXPECT_EQ(cell->fileNameLabel()->frame(), Rect(91, 3, c.editName, 23));
        EXPECT_EQ(cell->dateTimeLabel()->frame(), Rect(91, 25, 111, 21));
        EXPECT_EQ(cell->fileSizeLabel()->frame(), Rect(211, 25, 72, 21));
        EXPECT_EQ(cell->fileImage()->frame(), Rect(48, 9, 30, 31));
        EXPECT_EQ(cell->thumbnailImage()->frame(), Rect(46, 7, 34, 34));
        EXPECT_EQ(cell->arrowImage()->frame().x(), c.arrowX);
        EXPECT_FALSE(cell->selectImage()->isHidden());
        EXPECT_FALSE(cell->selectButton()->isHidden());
    }
}

TEST_F(CFileTableCellTest, EditModeSwitchesTheLayoutButADeleteSwipeDoesNot) {
    auto list = std::make_shared<RowList>();
    showInWindow(list);
    auto cell = list->cells[1];
    // Hidden from outside, as a list may do for a row without a size, so the check below can tell
    // whether a layout switch shows it again.
    cell->fileSizeLabel()->setHidden(true);
    list->tableView()->swipeRowAtIndexPath({0, 1});
    finishAnimations();
    // The left edge of the name tells the layouts apart: 59 while browsing, 91 while editing.
    EXPECT_EQ(cell->fileNameLabel()->frame().x(), 59) << "a delete confirmation keeps the browsing layout";
    list->tableView()->hideDeleteConfirmation();

    list->setEditing(true, true);
    finishAnimations();
    EXPECT_EQ(cell->fileNameLabel()->frame().x(), 91);
    EXPECT_FALSE(cell->selectButton()->isHidden());
    EXPECT_TRUE(cell->fileSizeLabel()->isHidden()) << "the layouts never change what the list hid";
    list->setEditing(false, true);
    finishAnimations();
    EXPECT_EQ(cell->fileNameLabel()->frame().x(), 59);
    EXPECT_TRUE(cell->selectButton()->isHidden());
}

TEST_F(CFileTableCellTest, TapOnTheNameSelectsTheRowOnlyInsideATable) {
    auto loose = std::make_shared<CFileTableCell>();
    loose->scroolLabelTaped(*loose->fileNameScrollLable());  // nothing to tell, nothing breaks

    auto list = std::make_shared<RowList>();
    showInWindow(list);
    // The label reports its tap to the cell, and the cell has to find its own row in the table.
    // Row 1 is used so that a default index of 0 would not pass.
    list->cells[1]->scroolLabelTaped(*list->cells[1]->fileNameScrollLable());
    EXPECT_EQ(list->selected, (std::vector<int64_t>{1}));
}

TEST_F(CFileTableCellTest, ThumbnailShowsTheVideoMarksOnlyForAVideo) {
    CThumbnailImageView thumb(Rect(14, 7, 34, 34));
    thumb.layoutSubviews();
    // Both frames are relative to the thumbnail itself, so its own origin of 14, 7 does not show
    // in them.
    EXPECT_EQ(thumb.iconImageView()->frame(), Rect(8, 9, 17, 17));
    EXPECT_EQ(thumb.maskImageView()->frame(), Rect(0, 0, 34, 34));
    // The picture may be null: it is the setter chosen, not the image, that shows or hides the two
    // marks.
    thumb.setVideoThumbnailImage(nullptr);
    EXPECT_FALSE(thumb.maskImageView()->isHidden());
    EXPECT_FALSE(thumb.iconImageView()->isHidden());
    thumb.setPicThumbnailImage(nullptr);
    EXPECT_TRUE(thumb.maskImageView()->isHidden()) << "a reused row's picture loses the shade again";
    EXPECT_TRUE(thumb.iconImageView()->isHidden());
}

TEST_F(CFileTableCellTest, InterfaceFilesMakeRowsUnderTheirReuseIdentifiers) {
    // Registration has to come first, since the objects below are looked up by file name. That
    // name differs from the reuse identifier: CFileTableCell gives FileTableCell.
    CFileTableCell::registerInterfaceFile();
    CBlankCell::registerInterfaceFile();
    auto row = InterfaceFile::firstObjectOfClass<CFileTableCell>("CFileTableCell");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->reuseIdentifier(), "FileTableCell");
    EXPECT_FALSE(row->isLockArrow());
    auto blank = InterfaceFile::firstObjectOfClass<CBlankCell>("CBlankCell");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->reuseIdentifier(), "BlankCell");
}

TEST_F(CFileTableCellTest, TheEmptyResultRowShowsItsTextAndTheTextViewTakesNoFocus) {
    CEmptyResultCell::registerInterfaceFile();
    CTextView_1::registerInterfaceFile();
    auto empty = InterfaceFile::firstObjectOfClass<CEmptyResultCell>("CEmptyResultCell");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->reuseIdentifier(), "EmptyResultCell");
    ASSERT_TRUE(empty->noResultTextLabel());
    empty->noResultTextLabel()->setText("No result");
    EXPECT_EQ(ScreenDescriber::joinedLabelTexts(*empty), "No result");
    empty->setSelected(true, false);
    EXPECT_TRUE(empty->isSelected());

    auto text = InterfaceFile::firstObjectOfClass<CTextView_1>("CTextView_1");
    ASSERT_TRUE(text);
    // The view is made editable and put into a window, so neither being read-only nor being
    // outside a window can explain why it refuses focus.
    text->setEditable(true);
    auto window = std::make_shared<UIWindow>();
    window->addSubview(text);
    EXPECT_FALSE(text->becomeFirstResponder());
    EXPECT_FALSE(text->isFirstResponder());
}
