/*
 * Checks how a toolbar divides its width among its items and how an item draws and cycles its
 * looks. The tests drive an item through its button: a press draws the pressed state, a release
 * inside moves the look index on, reports to the delegate and then draws the new look. What is
 * shown is read back from the item's label and image view, so captions and image names double as
 * state markers. Looks have to be added before a test can select, tap or disable them to any
 * visible effect.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/CToolBarControl.h"

using namespace quilltest;
using namespace platform;

namespace {

// Records the item's look index at the moment each tap is reported, and
// what the item showed then.
class RecordingToolbarScreen : public CToolBarItemDelegate {
public:
    // Reads through the item's label, so it is attached here to items built with their parts.
    void didItemClicked(CToolBarItem& item) override {
        indexes.push_back(item.currentConfigIndex());
        captionsSeen.push_back(item.itemLabel()->text());
    }
    // Both vectors grow in the same call, so entry i of each describes the same report until a
    // test clears one of them.
    std::vector<uint64_t> indexes;
    std::vector<std::string> captionsSeen;
};

// Fills a look's three states: "<name>+" pressed, "<name>" normal, "<name>-" disabled
// (the disabled state left empty when asked).
void fillLook(CToolBarItemConfig& look, const std::string& name, bool withDisabled = true) {
    // The suffixes tell the states apart by image, caption and colour: "Select" gives Select_down
    // with "Select+" in red when pressed, and Select_up with "Select" in white otherwise.
    look.configSelectImageLabelColor(name + "_down", name + "+", Color::redColor());
    look.configUnSelectImageLabelColor(name + "_up", name, Color::whiteColor());
    if (withDisabled) look.configDisableImageLabelColor(name + "_off", name + "-", Color::grayColor());
}

std::string shownImage(const CToolBarItem& item) {
    // An item may have no picture yet; an empty name then stands for it instead of a null
    // dereference.
    auto image = item.itemImageView()->image();
    return image ? image->name() : "";
}

class ToolBarTest : public ShellTest {};

TEST_F(ToolBarTest, ItemsShareTheWidthEquallyInDoublePrecision) {
    struct Case {
        double width;
        int items;
        std::vector<double> xs;
        double itemWidth;
    };
    // Each width is the toolbar width divided by the item count, and item i starts at i times
    // that. In the 100 / 3 row, rounding to whole points would give 33 and fail.
    const Case cases[] = {
        {320, 4, {0, 80, 160, 240}, 80},
        {320, 5, {0, 64, 128, 192, 256}, 64},
        {100, 3, {0, 100.0 / 3, 200.0 / 3}, 100.0 / 3},
        {768, 1, {0}, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " / " + std::to_string(c.items));
        auto toolbar = CToolBarControl::initWithFrame(Rect(0, 0, c.width, 50));
        for (int i = 0; i < c.items; ++i) toolbar->addToolBarItem();
        // Stops the test here on a wrong count, because the loop below indexes the items directly.
        ASSERT_EQ(toolbar->toolBarItems().size(), static_cast<size_t>(c.items));
        for (int i = 0; i < c.items; ++i) {
            // No layout call comes before this read, so adding an item must by itself leave the
            // earlier ones at their new, narrower frames.
            EXPECT_EQ(toolbar->toolBarItems()[i]->frame(), Rect(c.xs[i], 0, c.itemWidth, 50));
        }
        EXPECT_EQ(toolbar->backgroundImageView()->frame(), Rect(0, 0, c.width, 50));
        // The first subview is the bottom one, so the background must stay there or it would cover
        // items.
        EXPECT_EQ(toolbar->subviews().front(), toolbar->backgroundImageView());
    }
    // A relayout after a resize follows the new width.
    auto toolbar = CToolBarControl::initWithFrame(Rect(0, 0, 320, 50));
    toolbar->addToolBarItem();
    toolbar->addToolBarItem();
    toolbar->setFrame(Rect(0, 0, 768, 50));
    toolbar->layoutIfNeeded();
    EXPECT_EQ(toolbar->toolBarItems()[1]->frame(), Rect(384, 0, 384, 50));
}

TEST_F(ToolBarTest, StylesDecidePartsOrderAndLayout) {
    struct Case {
        int64_t style;
        std::vector<std::string> order;  // bottom first
        double fontSize;
        Rect label, image;
    };
    // Items 80 x 50 (style 1) and 300 x 50 (styles 2 and 3).
    const Case cases[] = {
        {1, {"image", "label", "button"}, 12, Rect(0, 32, 80, 14), Rect(27.5, 7, 25, 25)},
        {2, {"image", "label", "button"}, 17, Rect(0, 7.5, 300, 35), Rect(77.5, 7.5, 145, 35)},
        {3, {"button", "image", "label"}, 17, Rect(0, 7.5, 300, 35), Rect(10, 7.5, 280, 35)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const double width = c.style == 1 ? 80 : 300;
        auto item = CToolBarItem::initWithFrameWithStyle(Rect(0, 0, width, 50), c.style);
        std::vector<std::string> order;
        for (const auto& view : item->subviews()) {
            // A view that is neither label nor image counts as "button", so an unexpected extra
            // part makes the list too long and fails the comparison.
            order.push_back(view == item->itemLabel() ? "label" : view == item->itemImageView() ? "image" : "button");
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(item->itemLabel()->font().pointSize, c.fontSize);
        item->layoutIfNeeded();
        EXPECT_EQ(item->itemLabel()->frame(), c.label);
        EXPECT_EQ(item->itemImageView()->frame(), c.image);
        // The button fills the item in each style, even where it lies at the bottom, so the whole
        // area takes taps.
        EXPECT_EQ(item->itemButton()->frame(), Rect(0, 0, width, 50));
    }
    // Any other style: an item without parts, which still takes looks.
    auto bare = CToolBarItem::initWithFrameWithStyle(Rect(0, 0, 80, 50), 7);
    EXPECT_TRUE(bare->subviews().empty());
    // These calls carry no expectations; they pass by returning although there is no label, image
    // or button to update.
    fillLook(*bare->addToolItemConfig(), "A");
    bare->changeConfigByIndex(0);
    bare->itemEnable(false);
    bare->layoutIfNeeded();
}

TEST_F(ToolBarTest, TapsAdvanceTheLookBeforeTheReportAndDrawItAfter) {
    auto toolbar = CToolBarControl::initWithFrame(Rect(0, 0, 320, 50));
    auto single = toolbar->addToolBarItem();
    auto twoState = toolbar->addToolBarItem();
    fillLook(*single->addToolItemConfig(), "Upload");
    fillLook(*twoState->addToolItemConfig(), "Select");
    fillLook(*twoState->addToolItemConfig(), "Deselect");
    auto screen = std::make_shared<RecordingToolbarScreen>();
    single->setDelegate(screen);
    twoState->setDelegate(screen);
    // Enabling draws the normal state of the current look, which the caption check below relies
    // on.
    single->itemEnable(true);
    twoState->itemEnable(true);
    EXPECT_EQ(twoState->itemLabel()->text(), "Select");

    // Pressed look while the finger is down.
    ASSERT_TRUE(twoState->itemButton()->touchDown());
    EXPECT_TRUE(twoState->isClicking());
    EXPECT_EQ(twoState->itemLabel()->text(), "Select+");
    EXPECT_EQ(shownImage(*twoState), "Select_down");
    EXPECT_EQ(twoState->itemLabel()->textColor(), Color::redColor());
    ASSERT_TRUE(twoState->itemButton()->touchUpInside());
    // The handler saw index 1 while the old look was still drawn.
    EXPECT_EQ(screen->indexes, (std::vector<uint64_t>{1}));
    // The caption still has its plus sign, which shows the redraw comes after the delegate call. A
    // handler must therefore go by the index, not by what is on screen.
    EXPECT_EQ(screen->captionsSeen, (std::vector<std::string>{"Select+"}));
    EXPECT_EQ(twoState->itemLabel()->text(), "Deselect");
    EXPECT_EQ(twoState->itemLabel()->textColor(), Color::whiteColor());
    // The second tap wraps the index from 1 back to 0, as there are two looks.
    ASSERT_TRUE(twoState->itemButton()->tap());
    EXPECT_EQ(twoState->currentConfigIndex(), 0u);
    EXPECT_EQ(twoState->itemLabel()->text(), "Select");

    // One look: the index stays 0 however often it is tapped.
    screen->indexes.clear();
    // Both items report to the same recorder, so the earlier entries were cleared to leave just
    // these three.
    for (int i = 0; i < 3; ++i) single->itemButton()->tap();
    EXPECT_EQ(screen->indexes, (std::vector<uint64_t>{0, 0, 0}));
    EXPECT_EQ(single->itemLabel()->text(), "Upload");

    // Without a delegate the look still advances.
    twoState->setDelegate({});
    twoState->itemButton()->tap();
    EXPECT_EQ(twoState->currentConfigIndex(), 1u);
    EXPECT_EQ(twoState->itemLabel()->text(), "Deselect");
}

TEST_F(ToolBarTest, DragOutRestoresTheLookWithoutReportOrAdvance) {
    auto item = CToolBarItem::initWithFrameWithStyle(Rect(0, 0, 80, 50), 1);
    fillLook(*item->addToolItemConfig(), "A");
    // The second look makes a wrong advance visible: the caption would become "B" and the index 1.
    fillLook(*item->addToolItemConfig(), "B");
    auto screen = std::make_shared<RecordingToolbarScreen>();
    item->setDelegate(screen);
    item->itemEnable(true);
    item->itemButton()->touchDown();
    EXPECT_EQ(item->itemLabel()->text(), "A+");
    item->itemButton()->touchUpOutside();
    EXPECT_FALSE(item->isClicking());
    EXPECT_EQ(item->itemLabel()->text(), "A");
    EXPECT_EQ(shownImage(*item), "A_up");
    EXPECT_EQ(item->currentConfigIndex(), 0u);
    EXPECT_TRUE(screen->indexes.empty());
}

TEST_F(ToolBarTest, DisablingKeepsAnIncompleteLookAndRefusesTaps) {
    auto item = CToolBarItem::initWithFrameWithStyle(Rect(0, 0, 80, 50), 1);
    fillLook(*item->addToolItemConfig(), "Paste", /*withDisabled=*/false);
    auto screen = std::make_shared<RecordingToolbarScreen>();
    item->setDelegate(screen);
    item->itemEnable(true);
    item->itemEnable(false);
    // No disabled state: picture and caption stay as they were.
    EXPECT_EQ(item->itemLabel()->text(), "Paste");
    EXPECT_EQ(shownImage(*item), "Paste_up");
    // A disabled button refuses the tap and says so by returning false; the delegate hears
    // nothing.
    EXPECT_FALSE(item->itemButton()->tap());
    EXPECT_TRUE(screen->indexes.empty());
    item->itemEnable(true);
    EXPECT_TRUE(item->itemButton()->tap());
    EXPECT_EQ(screen->indexes.size(), 1u);

    // A complete disabled state is shown.
    auto full = CToolBarItem::initWithFrameWithStyle(Rect(0, 0, 80, 50), 1);
    fillLook(*full->addToolItemConfig(), "Cut");
    // This item was not enabled first, so disabling has to draw the look by itself.
    full->itemEnable(false);
    EXPECT_EQ(full->itemLabel()->text(), "Cut-");
    EXPECT_EQ(full->itemLabel()->textColor(), Color::grayColor());
    full->itemEnable(true);
    EXPECT_EQ(full->itemLabel()->text(), "Cut");
}

TEST_F(ToolBarTest, LooksByIndexAndItemsByTag) {
    auto toolbar = CToolBarControl::initWithFrame(Rect(0, 0, 320, 50));
    auto first = toolbar->addToolBarItem();
    auto second = toolbar->addToolBarItem();
    auto third = toolbar->addToolBarItem();
    first->setItemTag(7);
    second->setItemTag(9);
    third->setItemTag(7);
    // Two items carry tag 7; the one added first is found. An unknown tag gives null.
    EXPECT_EQ(toolbar->toolBarItemWithTag(7), first);
    EXPECT_EQ(toolbar->toolBarItemWithTag(9), second);
    EXPECT_EQ(toolbar->toolBarItemWithTag(8), nullptr);

    fillLook(*first->addToolItemConfig(), "A");
    fillLook(*first->addToolItemConfig(), "B");
    first->changeConfigByIndex(1);
    EXPECT_EQ(first->itemLabel()->text(), "B");
    // An index equal to the number of looks changes nothing, not even the index.
    first->changeConfigByIndex(2);
    // With two looks the valid indexes are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(first->currentConfigIndex(), 1u);
    EXPECT_EQ(first->itemLabel()->text(), "B");
    // An item without looks wraps to 0 and shows nothing.
    EXPECT_EQ(second->nextConfigIndex(), 0u);
    // The tap is accepted even without looks, so the next index must be worked out without
    // dividing by a count of zero.
    EXPECT_TRUE(second->itemButton()->tap());
    EXPECT_EQ(second->itemLabel()->text(), "");
}

}  // namespace
