/*
 * Builds a list screen's view tree in code at the current device's screen size and leaves the
 * views in members for connect to wire up.
 */
#include "platform/ui/TableScreenLayout.h"

#include "platform/services/Device.h"

namespace platform {

TableScreenLayout::TableScreenLayout(InterfaceFileContents& contents) {
    auto& device = Device::currentDevice();
    root = std::make_shared<UIView>(Rect(0, 0, device.screenWidth(), device.screenHeight()));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    background = std::make_shared<UIImageView>(root->bounds());
    background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table = std::make_shared<UITableView>(root->bounds(), UITableViewStyle::Plain);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table->setBackgroundColor(Color::clearColor());
    root->addSubview(background);
    // Later subviews draw on top, so the table has to go in after the background or the picture
    // would cover it.
    root->addSubview(table);
    contents.addObject(root);
}

}  // namespace platform
