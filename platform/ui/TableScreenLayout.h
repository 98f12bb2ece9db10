#pragma once
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UITableView.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"

#include <memory>

namespace platform {

// The view several interface files draw for a list screen: a background
// picture under a plain, clear table, both filling the screen and growing
// with it.
class TableScreenLayout {
public:
    // Makes the views and adds the root to the file's objects.
    explicit TableScreenLayout(InterfaceFileContents& contents);

    // The screen takes the root as its view; the table asks `handler` (its
    // data source and delegate) for rows and taps.
    template <class Handler>
    void connect(UIViewController& screen, const std::shared_ptr<Handler>& handler) const {
        screen.setView(root);
        table->setDataSource(std::static_pointer_cast<UITableViewDataSource>(handler));
        table->setDelegate(std::static_pointer_cast<UITableViewDelegate>(handler));
    }

    std::shared_ptr<UIView> root;
    std::shared_ptr<UIImageView> background;
    std::shared_ptr<UITableView> table;
};

}  // namespace platform
