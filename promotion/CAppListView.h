#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIView.h"

// The pad's panel of the maker's other applications, one button each, which
// the framework controller shows as its applications view. A button opens
// its application when one of its editions is installed; otherwise it
// offers the application's store page, shown over the framework controller.
// Main thread.
class CAppListView : public platform::UIView, public platform::UIAlertViewDelegate {
public:
    static constexpr const char* kInterfaceFile = "CAppListView";
    static constexpr size_t kButtonCount = 10;
    // Button by button: the entry of the application table and the tag of
    // its install alert, which also names the button's store link.
    struct Button {
        int32_t entry;
        int64_t tag;
    };
    static constexpr std::array<Button, kButtonCount> kButtons{{{0, 2012071001},
                                                                {1, 2012071006},
                                                                {2, 2012071003},
                                                                {3, 2012071004},
                                                                {4, 2012071005},
                                                                {5, 2013011101},
                                                                {6, 2013030701},
                                                                {7, 2012122701},
                                                                {8, 2013062701},
                                                                {9, 2013030702}}};

    CAppListView();

    // The view of the interface file "CAppListView" loaded for the owner:
    // its first CAppListView, or a new empty one when it holds none.
    static std::shared_ptr<CAppListView> allocWithAppListOwner(const platform::InterfaceFileOwner& owner);
    static void registerInterfaceFile();

    // The button of the entry: opens the application, else asks whether to
    // show its store page.
    void applicationButtonTapped(size_t button);
    void alertViewClickedButtonAtIndex(platform::UIAlertView& alert, int64_t index) override;
    // The store page over the application's framework controller.
    void openStoreProduct(const std::string& link);

    // The store link of the button with the tag (the settings' list, in
    // button order); empty when none is configured.
    static std::string storeLinkForTag(int64_t tag);
    // The title of a button: its application's configured name.
    static std::string buttonTitle(size_t button);

private:
    void addButtons();
};
