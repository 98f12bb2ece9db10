/*
 * Drives a tab bar on its own, without launching the shell, and checks its layout, its current
 * item and what its delegate hears. The items come from makeItem, which gives the normal and the
 * selected look different titles, images and colours, so a test reads from the label or image
 * which look is showing. Touches go to each item's own button, and RecordingTabs keeps the
 * reported indexes in order, so a missing or repeated report shows up in the list.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "platform/services/Device.h"
#include "shell/CustomTabBarView.h"

using namespace quilltest;
using namespace platform;

namespace {

class RecordingTabs : public CustomTabBarDelegate {
public:
    void tabBarDidSelectedIndex(int64_t index) override { selected.push_back(index); }
    std::vector<int64_t> selected;
};

std::shared_ptr<CustomTabBarItem> makeItem(const std::string& title) {
    // This frame is only a start: the bar gives the item its place when the items are set.
    auto item = CustomTabBarItem::initWithFrame(Rect(0, 0, 10, 10));
    item->setItemNormalTitle(title);
    // The star tells the looks apart: "Uploads" is the normal title, "Uploads*" the selected one.
    item->setItemSelTitle(title + "*");
    item->setItemNormalImage(UIImage::imageNamed(title + "_normal"));
    item->setItemSelImage(UIImage::imageNamed(title + "_selected"));
    item->setItemNormalTitleColor(Color::grayColor());
    item->setItemSelTitleColor(Color::whiteColor());
    return item;
}

std::vector<std::shared_ptr<UIView>> makeItems(int count) {
    std::vector<std::shared_ptr<UIView>> items;
    for (int i = 0; i < count; ++i) items.push_back(makeItem("T" + std::to_string(i)));
    return items;
}

// Where an item's image and title are centred, in the item's own coordinates.
double contentCentre(const CustomTabBarItem& item) {
    // The offsets are half widths, for an image 25 wide and a label 80 wide. With the content
    // centred at 40, the image starts at 27.5 and the label at 0, and both sums give 40.
    const Rect image = item.itemImage()->frame();
    const Rect label = item.itemLabel()->frame();
    EXPECT_DOUBLE_EQ(image.x() + 12.5, label.x() + 40);
    return image.x() + 12.5;
}

class TabBarTest : public ShellTest {};

TEST_F(TabBarTest, ContentSitsNearTheOuterEdgesOfTwoItemsAndCentredOtherwise) {
    struct Case {
        DeviceIdiom idiom;
        double barWidth;
        int items;
        std::vector<double> centres;
    };
    // Centres are measured within each item. On the phone two items are 160 wide, and 40 and 120
    // both lie 40 from the bar's outer edge; on the pad they are 384 wide, and 80 and 304 both lie
    // 80 from it. One item of 320 is centred at 160, three of 100 at 50.
    const Case cases[] = {
        {DeviceIdiom::Phone, 320, 2, {40, 120}},
        {DeviceIdiom::Pad, 768, 2, {80, 304}},
        {DeviceIdiom::Phone, 320, 1, {160}},
        {DeviceIdiom::Phone, 300, 3, {50, 50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.barWidth) + " wide, " + std::to_string(c.items) + " items");
        // Set before the bar is made, so that its layout is done for this case's device.
        Device::currentDevice().setUserInterfaceIdiom(c.idiom);
        auto bar = CustomTabBarView::initWithFrame(Rect(0, 0, c.barWidth, 49));
        bar->setTabBarItems(makeItems(c.items));
        // An assertion that stops the test, because the loop below indexes the items.
        ASSERT_EQ(bar->cTabBarItems().size(), static_cast<size_t>(c.items));
        const double width = c.barWidth / c.items;
        for (int i = 0; i < c.items; ++i) {
            const auto& item = *bar->cTabBarItems()[i];
            EXPECT_EQ(item.indexTag(), i);
            // Items share the width evenly and are 46 high, 3 less than the bar.
            EXPECT_EQ(item.frame(), Rect(width * i, 0, width, 46));
            EXPECT_DOUBLE_EQ(contentCentre(item), c.centres[i]);
            EXPECT_EQ(item.itemImage()->frame().y(), 6);
            EXPECT_EQ(item.itemLabel()->frame().y(), 31);
            EXPECT_EQ(item.itemBtn()->frame(), Rect(0, 0, width, 46));
        }
        // The bottom view fills the bar once the items are set.
        EXPECT_EQ(bar->tabBarBottomView()->frame(), Rect(0, 0, c.barWidth, 49));
        EXPECT_EQ(bar->tabBarBGImageView()->frame(), Rect(0, 0, c.barWidth, 49));
    }
}

TEST_F(TabBarTest, SettingItemsSkipsOthersReplacesTheOldAndSelectsTheFirst) {
    auto bar = CustomTabBarView::initWithFrame(Rect(0, 0, 320, 49));
    // Before any items are set the bottom view leaves the top 3 free: 3 + 46 = 49.
    EXPECT_EQ(bar->tabBarBottomView()->frame(), Rect(0, 3, 320, 46));
    auto old = makeItems(2);
    bar->setTabBarItems(old);
    auto uploads = makeItem("Uploads");
    auto downloads = makeItem("Downloads");
    // The label, the null entry and the plain view are passed over, and the two real items close
    // up in their order.
    bar->setTabBarItems({std::make_shared<UILabel>(), uploads, nullptr, std::make_shared<UIView>(), downloads});
    EXPECT_EQ(bar->cTabBarItems(), (std::vector<std::shared_ptr<CustomTabBarItem>>{uploads, downloads}));
    // `old` still owns the replaced items, so they can be asked whether they left the bar.
    for (const auto& item : old) EXPECT_FALSE(item->superview());
    EXPECT_EQ(bar->curItem(), uploads);
    EXPECT_TRUE(uploads->selected());
    EXPECT_FALSE(downloads->selected());
    EXPECT_EQ(uploads->itemLabel()->text(), "Uploads*");
    EXPECT_EQ(uploads->itemImage()->image()->name(), "Uploads_selected");
    EXPECT_EQ(uploads->itemLabel()->textColor(), Color::whiteColor());
    EXPECT_EQ(downloads->itemLabel()->text(), "Downloads");
    EXPECT_EQ(uploads->itemLabel()->font(), Font::fontWithNameSize("Helvetica Neue", 10));

    // A list without items leaves the bar empty with nothing selected.
    bar->setTabBarItems({std::make_shared<UIView>()});
    EXPECT_TRUE(bar->cTabBarItems().empty());
    EXPECT_FALSE(bar->curItem());
    EXPECT_FALSE(uploads->superview());
}

TEST_F(TabBarTest, TapsSelectAndReportOnlyUnselectedItems) {
    auto bar = CustomTabBarView::initWithFrame(Rect(0, 0, 320, 49));
    auto tabs = std::make_shared<RecordingTabs>();
    auto uploads = makeItem("Uploads");
    auto downloads = makeItem("Downloads");
    bar->setTabBarItems({uploads, downloads});
    // The delegate is set after the items, so the first item's automatic selection cannot appear
    // in the record.
    bar->setDelegate(tabs);

    // The selected item ignores every touch.
    EXPECT_TRUE(uploads->itemBtn()->tap());
    EXPECT_TRUE(tabs->selected.empty());
    EXPECT_EQ(uploads->itemLabel()->text(), "Uploads*");

    // Pressing and sliding off restores the normal look and reports nothing.
    downloads->itemBtn()->touchDown();
    // The look follows the finger at once, while selected() changes only when the tap is
    // completed.
    EXPECT_EQ(downloads->itemLabel()->text(), "Downloads*");
    EXPECT_FALSE(downloads->selected());
    downloads->itemBtn()->touchUpOutside();
    EXPECT_EQ(downloads->itemLabel()->text(), "Downloads");
    EXPECT_TRUE(tabs->selected.empty());

    EXPECT_TRUE(downloads->itemBtn()->tap());
    EXPECT_EQ(tabs->selected, std::vector<int64_t>{1});
    EXPECT_EQ(bar->curItem(), downloads);
    EXPECT_TRUE(downloads->selected());
    // With a delegate set, the bar moves the selection, so the item that was current goes back to
    // its normal look.
    EXPECT_FALSE(uploads->selected());
    EXPECT_EQ(uploads->itemLabel()->text(), "Uploads");
    uploads->itemBtn()->tap();
    EXPECT_EQ(tabs->selected, (std::vector<int64_t>{1, 0}));
}

TEST_F(TabBarTest, WithoutADelegateATappedItemAlsoShowsSelected) {
    auto bar = CustomTabBarView::initWithFrame(Rect(0, 0, 320, 49));
    auto uploads = makeItem("Uploads");
    auto downloads = makeItem("Downloads");
    bar->setTabBarItems({uploads, downloads});
    downloads->itemBtn()->tap();
    EXPECT_TRUE(uploads->selected());
    EXPECT_TRUE(downloads->selected());
    // Without a delegate the bar's current item stays where it was; only the tapped item's own
    // state changed.
    EXPECT_EQ(bar->curItem(), uploads);
}

}  // namespace
