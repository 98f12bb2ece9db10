#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/UIImage.h"
#include "platform/services/Collation.h"
#include "platform/ui/UISearchBar.h"
#include "platform/ui/UITableView.h"

// The search of a list screen: the bar above the table, whether a search is
// under way, its text, and the items of the whole list whose names hold the
// text (ignoring case and accents), in list order. The screen derives from it
// (it is the bar's delegate), names its whole list and an item's name, and
// shows its rows again when the results change. Main thread only.
template <class Item>
class CListSearch : public platform::UISearchBarDelegate {
public:
    using ItemList = std::vector<std::shared_ptr<Item>>;

    // Where the screens' bars differ.
    struct Behaviour {
        // Beginning to edit filters at once and shows the rows again (else
        // the rows change with the first text typed).
        bool filterWhenBegun = true;
        // Cancel also hides the bar's cancel button.
        bool hideCancelWhenCancelled = true;
    };

    bool isSearching() const { return isSearching_; }
    const std::string& currentSearchString() const { return currentSearchString_; }
    const std::shared_ptr<platform::UISearchBar>& searchBar() const { return searchBar_; }
    // The results of the last filtering: the whole list itself (the same
    // object) for an empty text.
    const std::shared_ptr<ItemList>& searchResults() const { return searchResults_; }

    void searchBarTextDidBeginEditing(platform::UISearchBar& bar) override {
        isSearching_ = true;
        bar.setShowsCancelButton(true, true);
        if (!behaviour_.filterWhenBegun) return;
        // The rows showed the whole list until now: they become it filtered
        // by the text the bar still holds.
        filterSearchResults();
        searchResultsChanged();
    }
    void searchBarTextDidChange(platform::UISearchBar&, const std::string& text) override {
        currentSearchString_ = text;
        filterSearchResults();
        searchResultsChanged();
    }
    void searchBarSearchButtonClicked(platform::UISearchBar& bar) override {
        bar.setShowsCancelButton(true, true);
        bar.resignFirstResponder();
    }
    void searchBarCancelButtonClicked(platform::UISearchBar& bar) override {
        isSearching_ = false;
        bar.setText("");
        currentSearchString_.clear();
        filterSearchResults();
        if (behaviour_.hideCancelWhenCancelled) bar.setShowsCancelButton(false, true);
        bar.resignFirstResponder();
        searchResultsChanged();
    }

protected:
    explicit CListSearch(Behaviour behaviour = {}) : behaviour_(behaviour) {}

    // Makes the bar, with its placeholder and the bar background, as the
    // table's header, telling `delegate` (the screen) of its events.
    void installSearchBar(platform::UITableView& table, const std::string& placeholder,
                          std::weak_ptr<platform::UISearchBarDelegate> delegate) {
        searchBar_ = std::make_shared<platform::UISearchBar>();
        searchBar_->setBackgroundImage(platform::UIImage::imageNamed("search_bar_bg"));
        searchBar_->setPlaceholder(placeholder);
        searchBar_->setDelegate(std::move(delegate));
        searchBar_->sizeToFit();
        table.setTableHeaderView(searchBar_);
    }

    // Filters the screen's whole list by the current text again (after the
    // list changed).
    void filterSearchResults() {
        const auto& all = searchedList();
        if (currentSearchString_.empty() || !all) {
            searchResults_ = all;
            return;
        }
        auto results = std::make_shared<ItemList>();
        for (const auto& item : *all) {
            if (item && platform::Collation::containsInsensitive(searchedName(*item), currentSearchString_))
                results->push_back(item);
        }
        searchResults_ = std::move(results);
    }
    void clearSearchResults() { searchResults_ = std::make_shared<ItemList>(); }

    // The whole list the search filters.
    virtual const std::shared_ptr<ItemList>& searchedList() const = 0;
    // The name of an item the text is looked for in.
    virtual std::string searchedName(const Item& item) const = 0;
    // The results changed: the rows are shown again.
    virtual void searchResultsChanged() = 0;

private:
    Behaviour behaviour_;
    bool isSearching_ = false;
    std::string currentSearchString_;
    std::shared_ptr<ItemList> searchResults_ = std::make_shared<ItemList>();
    std::shared_ptr<platform::UISearchBar> searchBar_;
};
