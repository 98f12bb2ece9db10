#include "platform/driver/UIDriver.h"

#include <gtest/gtest.h>

#include "DemoScreens.h"
#include "platform/ui/UITestSupport.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/UITapGestureRecognizer.h"

using namespace platform;

namespace {
class Refusing : public UIGestureRecognizerDelegate {
public:
    bool allow = false;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return allow; }
};
}  // namespace

class UIDriverTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window = quilltest::showDemo(list);
    }
    std::shared_ptr<quilltest::DemoDetail> openDetail() {
        EXPECT_TRUE(driver.tapRow(0));
        driver.settle();
        return std::dynamic_pointer_cast<quilltest::DemoDetail>(
            std::static_pointer_cast<UINavigationController>(window->rootViewController())->topViewController());
    }
    std::shared_ptr<quilltest::DemoList> list;
    std::shared_ptr<UIWindow> window;
    UIDriver driver;
};

TEST_F(UIDriverTest, FingerOnACaptionReachesTheButtonAboveIt) {
    auto detail = openDetail();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(driver.tap("Upload"));
    EXPECT_EQ(detail->events, (std::vector<std::string>{"upload"}));
}

TEST_F(UIDriverTest, TapOnAPlainLabelDoesNothing) {
    openDetail();
    EXPECT_FALSE(driver.tap("Passive mode"));
    EXPECT_EQ(driver.lastError(), "nothing there reacts to a tap");
}

TEST_F(UIDriverTest, GestureRecognizerAsksItsDelegate) {
    auto detail = openDetail();
    auto label = std::make_shared<UILabel>(Rect(10, 300, 200, 30));
    label->setText("Tap me");
    label->setUserInteractionEnabled(true);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    int taps = 0;
    tap->addAction([&](UIGestureRecognizer& g) {
        ++taps;
        EXPECT_EQ(g.state(), UIGestureRecognizerState::Ended);
    });
    auto delegate = std::make_shared<Refusing>();
    tap->setDelegate(delegate);
    label->addGestureRecognizer(tap);
    detail->view()->addSubview(label);
    EXPECT_FALSE(driver.tap("Tap me"));
    delegate->allow = true;
    EXPECT_TRUE(driver.tap("Tap me"));
    tap->setEnabled(false);
    EXPECT_FALSE(driver.tap("Tap me"));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tap->view(), label.get());
}

TEST_F(UIDriverTest, CoveredViewsAreNeitherDescribedNorReachable) {
    auto detail = openDetail();
    auto cover = std::make_shared<UIView>(window->bounds());
    cover->setBackgroundColor(Color::whiteColor());
    auto lockLabel = std::make_shared<UILabel>(Rect(0, 200, 300, 30));
    lockLabel->setText("Enter passcode");
    cover->addSubview(lockLabel);
    window->addSubview(cover);
    EXPECT_EQ(driver.screenText(), "label: Enter passcode\n");
    EXPECT_FALSE(driver.tap("Save"));
    // A see-through layer hides nothing.
    cover->setBackgroundColor(Color::white(0.0, 0.5));
    EXPECT_NE(driver.screenText().find("button: Save"), std::string::npos);
}

TEST_F(UIDriverTest, BackAndRowsByNumber) {
    openDetail();
    EXPECT_TRUE(driver.back());
    driver.settle();
    EXPECT_FALSE(driver.back());
    EXPECT_FALSE(driver.tapRow(3));
    EXPECT_EQ(driver.lastError(), "no row 3 on screen");
    EXPECT_TRUE(driver.swipeRow(2));
    EXPECT_TRUE(driver.tap("Delete"));
    EXPECT_EQ(list->servers.size(), 2u);
}

TEST_F(UIDriverTest, DisabledButtonIsDescribedAndRefusesTheFinger) {
    auto detail = openDetail();
    auto save = std::dynamic_pointer_cast<UIButton>(detail->view()->subviews()[3]);
    ASSERT_TRUE(save);
    save->setEnabled(false);
    EXPECT_NE(driver.screenText().find("button: Save (disabled)"), std::string::npos);
    EXPECT_FALSE(driver.tap("Save"));
    EXPECT_EQ(driver.lastError(), "the control there is disabled");
}
