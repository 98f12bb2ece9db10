#include "shell/CLeftToolbarViewController.h"

#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"

std::shared_ptr<CLeftToolbarViewController> CLeftToolbarViewController::initFromInterfaceFile() {
    auto column = std::make_shared<CLeftToolbarViewController>();
    column->setNibName("CLeftToolbarViewController-iPad");
    return column;
}

void CLeftToolbarViewController::registerInterfaceFiles() {
    platform::InterfaceFile::registerBuilder(
        "CLeftToolbarViewController-iPad",
        [](platform::InterfaceFileContents&, const platform::InterfaceFileOwner& owner) {
            auto* column = owner.as<CLeftToolbarViewController>();
            if (!column) return;
            auto root = std::make_shared<platform::UIView>(platform::Rect(0, 0, 64, 768));
            double y = 20;
            for (const char* image : {"left_home", "left_progress", "left_settings", "left_recommend", "left_info"}) {
                auto button = std::make_shared<platform::UIButton>(platform::Rect(8, y, 48, 48));
                button->setImageForState(platform::UIImage::imageNamed(image), platform::UIControlStateNormal);
                button->setEnabled(false);
                root->addSubview(button);
                y += 64;
            }
            column->setView(root);
        });
}
