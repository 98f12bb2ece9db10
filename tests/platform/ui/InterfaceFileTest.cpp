/*
 * Checks interface files, which here are builder functions registered under a name. Loading a name
 * runs its builder, which either fills the owner, as for a controller's view and outlets, or adds
 * top-level objects to the contents that the caller then searches by class. The fixture registers
 * one builder of each kind and clears the names after each test, because the registry is shared.
 * The last test covers which device form of a name is chosen.
 */
#include "platform/ui/InterfaceFile.h"

#include <gtest/gtest.h>

#include "UITestSupport.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITableViewCell.h"

using namespace platform;

namespace {

// A screen whose view, label outlet and button action come from its file.
class SampleScreen : public UIViewController {
public:
    // Weak, as the view tree owns the label; the outlet goes empty when the view goes.
    std::weak_ptr<UILabel> titleLabel;
    int taps = 0;
    void buttonClicked(UIControl&) { ++taps; }
};

class SampleCell : public UITableViewCell {
public:
    SampleCell() : UITableViewCell(UITableViewCellStyle::Default, std::string("Cell")) {}
    std::weak_ptr<UILabel> nameLabel;
};

class InterfaceFileTest : public quilltest::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        InterfaceFile::registerBuilder("SampleScreen", [](InterfaceFileContents&, const InterfaceFileOwner& owner) {
            auto* screen = owner.as<SampleScreen>();
            // Without an owner of this class there is nothing to fill, so the builder leaves the
            // contents empty.
            if (!screen) return;
            auto root = std::make_shared<UIView>(Rect(0, 0, 320, 480));
            auto label = std::make_shared<UILabel>(Rect(0, 0, 320, 40));
            auto button = std::make_shared<UIButton>(Rect(0, 40, 320, 40));
            root->addSubview(label);
            root->addSubview(button);
            screen->titleLabel = label;
            // shared_from_this needs the screen to be held by a shared pointer already, so the
            // tests create it with make_shared. The cast gives the target the class that
            // buttonClicked belongs to.
            button->addTarget(std::static_pointer_cast<SampleScreen>(screen->shared_from_this()),
                              &SampleScreen::buttonClicked, UIControlEventTouchUpInside);
            // Hands the tree to the screen. Until here the local pointers keep it alive, and the
            // weak outlet alone would not.
            screen->setView(root);
        });
        // A cell file whose first object is a plain view, then the cell.
        InterfaceFile::registerBuilder("SampleCell", [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
            // With a plain view in front, a search that took the first object without looking at
            // its class would give the wrong one.
            contents.addObject(std::make_shared<UIView>());
            auto cell = std::make_shared<SampleCell>();
            auto label = std::make_shared<UILabel>();
            cell->addSubview(label);
            cell->nameLabel = label;
            contents.addObject(std::static_pointer_cast<UIView>(cell));
        });
    }
    void TearDown() override {
        // Lists the names used by all the tests here, so names that the finished test did not
        // register are passed too.
        for (const char* name : {"SampleScreen", "SampleCell", "Nested", "Form", "Form-iPad", "Form-iPhone5"}) {
            InterfaceFile::unregisterBuilder(name);
        }
        UITest::TearDown();
    }
};

TEST_F(InterfaceFileTest, ControllerViewOutletsAndActionsComeFromItsFile) {
    auto screen = std::make_shared<SampleScreen>();
    screen->setNibName("SampleScreen");
    // The first request for the view is what loads the file; the outlet is empty before it.
    auto view = screen->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame().size.height, 480);
    auto label = screen->titleLabel.lock();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->superviewPointer(), view.get());
    // Index 1 is the button, because the builder added the label first.
    auto button = std::dynamic_pointer_cast<UIButton>(view->subviews().at(1));
    ASSERT_NE(button, nullptr);
    button->tap();
    EXPECT_EQ(screen->taps, 1);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(InterfaceFileTest, EachLoadMakesFreshObjectsAndFindsTheFirstOfAClass) {
    auto first = InterfaceFile::firstObjectOfClass<SampleCell>("SampleCell");
    auto second = InterfaceFile::firstObjectOfClass<SampleCell>("SampleCell");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two loads must not share a cell, or a change to one table row would show in another.
    EXPECT_NE(first, second);
    EXPECT_NE(first->nameLabel.lock(), nullptr);
    auto contents = InterfaceFile::load("SampleCell");
    ASSERT_TRUE(contents.has_value());
    // The plain view and the cell; the label inside the cell is not a top-level object and does
    // not count.
    EXPECT_EQ(contents->count(), 2u);
    // Asking for the base class finds the same cell as asking for its own class, and passes over
    // the plain view.
    EXPECT_EQ(contents->firstObjectOfClass<UITableViewCell>(), std::static_pointer_cast<UITableViewCell>(
                                                                   contents->firstObjectOfClass<SampleCell>()));
    // The search does not go down into subviews, so the cell's label is not found.
    EXPECT_EQ(contents->firstObjectOfClass<UILabel>(), nullptr);
    EXPECT_EQ(contents->firstObjectOfClass<SampleScreen>(), nullptr);
}

TEST_F(InterfaceFileTest, MissingFileIsLoggedAndAnswersNothing) {
    EXPECT_FALSE(InterfaceFile::load("NoSuchFile").has_value());
    EXPECT_EQ(InterfaceFile::firstObjectOfClass<SampleCell>("NoSuchFile"), nullptr);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("NoSuchFile"), std::string::npos);

    // A controller whose file is missing still gets a plain view.
    warnings.clear();
    auto screen = std::make_shared<SampleScreen>();
    screen->setNibName("NoSuchFile");
    EXPECT_NE(screen->view(), nullptr);
    // The list was emptied above, so both warnings come from the controller's own attempt and not
    // from the direct loads.
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(InterfaceFileTest, BuilderMayLoadOtherFiles) {
    InterfaceFile::registerBuilder("Nested", [](InterfaceFileContents& contents, const InterfaceFileOwner&) {
        // This load runs while the outer one is still in its builder, so loading must allow being
        // entered again.
        if (auto cell = InterfaceFile::firstObjectOfClass<SampleCell>("SampleCell")) {
            contents.addObject(std::static_pointer_cast<UIView>(cell));
        }
    });
    EXPECT_NE(InterfaceFile::firstObjectOfClass<SampleCell>("Nested"), nullptr);
}

TEST_F(InterfaceFileTest, DeviceFormFollowsTheProfile) {
    struct Case {
        DeviceIdiom idiom;
        double height;
        std::optional<double> scale;
        bool padForm, phone5Form;
        std::string expected;
    };
    // A pad takes "-iPad" when that form exists. A phone takes "-iPhone5" when it is 568 high at
    // scale 2 and the form exists; a height of 480, a scale of 1 or an unknown scale gives the
    // plain name. An unspecified idiom gets the plain name even with both forms there.
    const Case cases[] = {
        {DeviceIdiom::Pad, 1024, 2.0, true, true, "Form-iPad"},
        {DeviceIdiom::Pad, 1024, 2.0, false, true, "Form"},
        {DeviceIdiom::Phone, 568, 2.0, true, true, "Form-iPhone5"},
        {DeviceIdiom::Phone, 568, 2.0, true, false, "Form"},
        {DeviceIdiom::Phone, 480, 2.0, true, true, "Form"},
        {DeviceIdiom::Phone, 568, 1.0, true, true, "Form"},
        {DeviceIdiom::Phone, 568, std::nullopt, true, true, "Form"},
        {DeviceIdiom::Unspecified, 1024, 2.0, true, true, "Form"},
    };
    // Does nothing, because choosing a name depends on which names are registered and no file is
    // loaded here.
    auto builder = [](InterfaceFileContents&, const InterfaceFileOwner&) {};
    for (const auto& c : cases) {
        InterfaceFile::registerBuilder("Form", builder);
        // Each case sets both forms one way or the other, since a registration from the case
        // before would otherwise remain.
        if (c.padForm) InterfaceFile::registerBuilder("Form-iPad", builder);
        else InterfaceFile::unregisterBuilder("Form-iPad");
        if (c.phone5Form) InterfaceFile::registerBuilder("Form-iPhone5", builder);
        else InterfaceFile::unregisterBuilder("Form-iPhone5");
        auto& device = Device::currentDevice();
        device.setUserInterfaceIdiom(c.idiom);
        device.setScreenSize(c.idiom == DeviceIdiom::Pad ? 768 : 320, c.height);
        device.setScreenScale(c.scale);
        EXPECT_EQ(InterfaceFile::nameForDevice("Form"), c.expected)
            << "idiom " << static_cast<int>(c.idiom) << " height " << c.height;
    }
}

}  // namespace
