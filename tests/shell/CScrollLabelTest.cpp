/*
 * Checks a one-line text that can be scrolled sideways and tapped. A call to reFrameWithText
 * measures the text, sizes the inner label and the scrolling area, and hands over the font and
 * colours set since the last call. Setters alone leave the inner label as it was, and a missing or
 * empty text makes the whole call do nothing. Taps go to a delegate, which may be absent.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "platform/driver/UIDriver.h"
#include "platform/ui/TextMetrics.h"
#include "shell/CScrollLabel.h"

using namespace quilltest;
using namespace platform;

namespace {

class RecordingRow : public CScrollLabelDelegate {
public:
    // Keeps the address of the sender, so a test can check which label was tapped as well as how
    // often.
    void scroolLabelTaped(CScrollLabel& label) override { tapped.push_back(&label); }
    std::vector<CScrollLabel*> tapped;
};

class ScrollLabelTest : public ShellTest {};

TEST_F(ScrollLabelTest, TextIsLaidOutAtItsWidthUpTo640Points) {
    const Font font = Font::boldSystemFontOfSize(17.0);
    const double charWidth = TextMetrics::characterWidth(font);  // 10.2
    const double line = TextMetrics::lineHeight(font);           // 20.4
    struct Case {
        std::string text;
        double contentWidth;
        // The text width less the 200 points of the frame, and never below zero. 40 characters at
        // 10.2 make 408, which leaves 208 to drag, while 9 make 91.8 and fit.
        Point maxOffset;  // how far a finger can drag the text
    };
    // In the third case 640 / 10.2 is about 62.7, so 62 whole characters count and the width is
    // 632.4, although the label still holds the full text. The last name has 9 bytes but 7
    // characters.
    const Case cases[] = {
        {"short.txt", 9 * charWidth, Point{0, 0}},
        {std::string(40, 'a'), 40 * charWidth, Point{40 * charWidth - 200, 0}},
        // Past 640 points: as many whole characters as fit in 640.
        {std::string(100, 'b'), 62 * charWidth, Point{62 * charWidth - 200, 0}},
        {"\xC3\xA9t\xC3\xA9.txt", 7 * charWidth, Point{0, 0}},  // measured by characters, not bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = CScrollLabel::initWithFrame(Rect(0, 0, 10, 10));
        label->reFrameWithText(Rect(50, 10, 200, 30), c.text);
        EXPECT_EQ(label->frame(), Rect(50, 10, 200, 30));
        EXPECT_DOUBLE_EQ(label->contentSize().width, c.contentWidth);
        EXPECT_DOUBLE_EQ(label->contentSize().height, line);
        EXPECT_EQ(label->titleLabel()->frame(), Rect(0, 0, c.contentWidth, line));
        EXPECT_EQ(label->titleLabel()->text(), c.text);
        EXPECT_DOUBLE_EQ(label->maximumContentOffset().x, c.maxOffset.x);
        EXPECT_EQ(label->subviews().size(), 1u);
    }
}

TEST_F(ScrollLabelTest, MissingOrEmptyTextChangesNothing) {
    auto label = CScrollLabel::initWithFrame(Rect(0, 0, 100, 20));
    label->reFrameWithText(Rect(10, 10, 200, 30), std::string("server one"));
    const Size content = label->contentSize();
    for (const auto& text : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // Set just before a call that is skipped, so the check of the font below shows that a
        // waiting look is not applied either.
        label->setFont(Font::systemFontOfSize(30));
        label->reFrameWithText(Rect(99, 99, 5, 5), text);
        EXPECT_EQ(label->frame(), Rect(10, 10, 200, 30));
        EXPECT_EQ(label->contentSize(), content);
        EXPECT_EQ(label->titleLabel()->text(), "server one");
        EXPECT_EQ(label->titleLabel()->font(), Font::boldSystemFontOfSize(17.0));
    }
    // A label from an interface file with no text yet stays where the file put it.
    auto placed = std::make_shared<CScrollLabel>(Rect(12, 4, 250, 21));
    // Called by hand because no interface file is loaded here. It does the setting up that
    // initWithFrame does for a label made in code.
    placed->awakeFromNib();
    placed->reFrameWithText(Rect(0, 0, 1, 1), std::string());
    EXPECT_EQ(placed->frame(), Rect(12, 4, 250, 21));
    EXPECT_EQ(placed->contentSize(), Size{});
}

TEST_F(ScrollLabelTest, LookReachesTheInnerLabelOnlyAtTheNextReFrame) {
    auto label = CScrollLabel::initWithFrame(Rect(0, 0, 200, 30));
    // Read through the base class, because the label's own setBackgroundColor records a colour for
    // the inner label and leaves the view's alone.
    const Color ownBackground = static_cast<UIView&>(*label).backgroundColor();
    EXPECT_EQ(label->titleLabel()->font(), Font::boldSystemFontOfSize(17.0));
    EXPECT_EQ(label->titleLabel()->textColor(), Color::blackColor());
    EXPECT_EQ(label->titleLabel()->backgroundColor(), Color::clearColor());

    label->setBackgroundColor(Color::redColor());
    label->setTextColor(Color::whiteColor());
    label->setFont(Font::fontWithNameSize("Helvetica", 14));
    EXPECT_EQ(label->titleLabel()->backgroundColor(), Color::clearColor());
    EXPECT_EQ(label->titleLabel()->textColor(), Color::blackColor());

    label->reFrameWithText(Rect(0, 0, 200, 30), std::string("readme.md"));
    EXPECT_EQ(label->titleLabel()->backgroundColor(), Color::redColor());
    EXPECT_EQ(label->titleLabel()->textColor(), Color::whiteColor());
    EXPECT_EQ(label->titleLabel()->font().name, "Helvetica");
    // "readme.md" has 9 characters, each 0.6 of the 14 point size wide: 75.6 points. The new font
    // is therefore used for measuring too, not just for drawing.
    EXPECT_DOUBLE_EQ(label->contentSize().width, 9 * 14 * 0.6);
    // The scroll view's own background never changes.
    EXPECT_EQ(static_cast<UIView&>(*label).backgroundColor(), ownBackground);
}

TEST_F(ScrollLabelTest, SingleTapIsReportedWithoutCancellingTouches) {
    auto root = std::make_shared<UIViewController>();
    // The label needs a window, since the driver sends its taps through one.
    auto window = showInWindow(root);
    auto label = CScrollLabel::initWithFrame(Rect(20, 100, 200, 30));
    root->view()->addSubview(label);
    label->reFrameWithText(Rect(20, 100, 200, 30), std::string("ftp.example.org"));
    ASSERT_EQ(label->gestureRecognizers().size(), 1u);
    // The recognizer must let touches through, so that views around the label still receive them.
    EXPECT_FALSE(label->gestureRecognizers().front()->cancelsTouchesInView());

    UIDriver driver(window);
    // No delegate: nothing happens (and nothing breaks).
    EXPECT_TRUE(driver.tapView(label->titleLabel()));
    auto row = std::make_shared<RecordingRow>();
    label->setLableDelegate(row);
    EXPECT_TRUE(driver.tap("ftp.example.org")) << driver.lastError();
    // One entry also shows that the tap made before the delegate was set was not kept for later.
    EXPECT_EQ(row->tapped, std::vector<CScrollLabel*>{label.get()});
    // A delegate that does not take taps is skipped.
    auto silent = std::make_shared<CScrollLabelDelegate>();
    label->setLableDelegate(silent);
    EXPECT_TRUE(driver.tapView(label));
    EXPECT_EQ(row->tapped.size(), 1u);
}

}  // namespace
