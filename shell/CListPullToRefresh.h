#pragma once
#include <memory>

#include "platform/ui/UIControl.h"
#include "platform/ui/UIRefreshControl.h"
#include "platform/ui/UITableView.h"

// The pull-to-refresh control of a list screen: pulling the table down calls
// the screen's method while the screen lives. Main thread only.
class CListPullToRefresh {
public:
    template <class Screen>
    static void install(platform::UITableView& table, const std::weak_ptr<Screen>& screen, void (Screen::*method)()) {
        auto control = std::make_shared<platform::UIRefreshControl>();
        control->setFrame(platform::Rect(0, 0, 20, 20));
        control->addAction(
            [screen, method](platform::UIControl&) {
                if (auto s = screen.lock()) ((*s).*method)();
            },
            platform::UIControlEventValueChanged, screen.lock().get());
        table.setRefreshControl(control);
    }
};
