#pragma once
#include <memory>
#include <string>

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"

// The navigation-bar buttons of a list screen's edit (select) mode, shared by
// the file browser and the library lists: entering hides the back button and
// puts Select All on the left and Done on the right; leaving takes Select All
// away and shows the back button again. Main thread only.
class CListEditBar {
public:
    // The action of a bar item: the screen's method, while the screen lives.
    template <class Screen>
    static platform::UIBarButtonItem::Action action(const std::weak_ptr<Screen>& screen, void (Screen::*method)()) {
        return [screen, method](platform::UIBarButtonItem&) {
            if (auto s = screen.lock()) ((*s).*method)();
        };
    }

    // A plain item with the title that calls the screen's method (the
    // Select button that enters edit mode).
    template <class Screen>
    static std::shared_ptr<platform::UIBarButtonItem> titledItem(const std::string& title,
                                                                 const std::weak_ptr<Screen>& screen,
                                                                 void (Screen::*method)()) {
        return platform::UIBarButtonItem::itemWithTitle(title, platform::UIBarButtonItemStyle::Plain,
                                                        action(screen, method));
    }

    // Enters edit mode on the item; returns the Select All item (its title
    // follows the marks).
    template <class Screen>
    static std::shared_ptr<platform::UIBarButtonItem> enter(platform::UINavigationItem& item,
                                                            const std::string& selectAllTitle,
                                                            const std::weak_ptr<Screen>& screen,
                                                            void (Screen::*selectAll)(), void (Screen::*done)()) {
        item.setHidesBackButton(true, false);
        auto selectAllItem = titledItem(selectAllTitle, screen, selectAll);
        item.setLeftBarButtonItem(selectAllItem);
        item.setRightBarButtonItem(
            platform::UIBarButtonItem::itemWithSystemItem(platform::UIBarButtonSystemItem::Done, action(screen, done)));
        return selectAllItem;
    }

    // Leaves edit mode on the item (the right item is the screen's to set).
    static void leave(platform::UINavigationItem& item) {
        item.setLeftBarButtonItem(nullptr);
        item.setHidesBackButton(false, false);
    }

    // The key of the Select All title: Unselect All while anything is marked.
    static const char* selectAllTitleKey(bool anyMarked) {
        return anyMarked ? "Toolbar_Button_UnselectAll_Key" : "Toolbar_Button_SelectAll_Key";
    }
};
