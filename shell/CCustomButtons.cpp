/*
 * Builds a back control as a plain view for the caller to place and, separately, blanks the
 * standard back item of a screen already in a navigation stack.
 */
#include "shell/CCustomButtons.h"

#include "platform/services/Bundle.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"

using namespace platform;

std::shared_ptr<UIView> CCustomButtons::customBackBtnViewWithAction(std::function<void(UIControl&)> action,
                                                                    const void* target) {
    auto view = std::make_shared<UIView>(Rect(0, 0, 65, 30));
    // The arrow is centred in the height, (30 - 21) / 2 = 4.5, and the caption starts where it
    // ends, at 12, taking the remaining 65 - 12 = 53.
    auto arrow = std::make_shared<UIImageView>(Rect(0, 4.5, 12, 21));
    arrow->setImage(UIImage::imageNamed("back_button"));
    view->addSubview(arrow);
    auto label = std::make_shared<UILabel>(Rect(12, 0, 53, 30));
    label->setTextColor(Color::whiteColor());
    label->setTextAlignment(NSTextAlignment::Left);
    label->setFont(Font::systemFontOfSize(17.0));
    label->setText(Bundle::mainBundle().localizedString("NavBar_Button_Back_Key", "InfoPlist"));
    view->addSubview(label);
    // Added last, so that it lies over the arrow and the caption and takes touches on the whole
    // view.
    auto button = std::make_shared<UIButton>(view->bounds(), UIButtonType::Custom);
    button->addAction(std::move(action), UIControlEventTouchUpInside, target);
    view->addSubview(button);
    return view;
}

void CCustomButtons::setBackButtonOnCurrentViewController(const std::shared_ptr<UIViewController>& screen) {
    if (!screen) return;
    auto navigation = screen->navigationController();
    if (!navigation) return;
    const auto& stack = navigation->viewControllers();
    // The test comes before the decrement, so the unsigned index never wraps: a stack of 3 gives
    // 2, 1, 0 and an empty one gives no pass.
    for (size_t i = stack.size(); i-- > 0;) {
        if (stack[i] != screen) continue;
        // A root screen has none below it to carry the back item, and i - 1 would wrap.
        if (i == 0) return;
        auto back = UIBarButtonItem::itemWithTitle("", UIBarButtonItemStyle::Plain);
        back->setBackButtonTitlePositionAdjustment(Point{-8, 0});
        stack[i - 1]->navigationItem()->setBackBarButtonItem(back);
        return;
    }
}
