#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "platform/services/Device.h"

// The page pools of a sideways pager: pages at most `visibleDistance` from the
// current index are shown, pages farther but at most `hiddenDistance` away
// are kept hidden in the paging area for a quick return, the rest leave the
// screen. Every page belongs to exactly one pool while it exists. `Page` is a
// view with an `index()`; the pager makes the pages and gives them frames.
// Main thread only.
template <class Page>
class PreviewPagePool {
public:
    struct Distances {
        int64_t visible = 0;
        int64_t hidden = 0;
    };
    // 1 and 2 from system version 6.0 on (the version text read as a
    // number), else 0 and 0: one page only.
    static Distances distancesForDevice() {
        const double version = std::strtod(platform::Device::currentDevice().systemVersion().c_str(), nullptr);
        return version >= 6.0 ? Distances{1, 2} : Distances{0, 0};
    }

    explicit PreviewPagePool(Distances distances) : distances_(distances) {}

    const Distances& distances() const { return distances_; }
    // New distances take effect at the next update.
    void setDistances(Distances distances) { distances_ = distances; }
    const std::vector<std::shared_ptr<Page>>& visible() const { return visible_; }
    const std::vector<std::shared_ptr<Page>>& hidden() const { return hidden_; }

    // Makes the page for an index (inside the list) and puts it into the
    // paging area.
    using Make = std::function<std::shared_ptr<Page>(int64_t index)>;
    // Gives a page the frame of an index.
    using Place = std::function<void(Page& page, int64_t index)>;

    // Brings the pools to the current index `c` of a list of `count`.
    void update(int64_t c, int64_t count, const Make& make, const Place& place) {
        // Hidden pages near enough are shown again.
        for (auto it = hidden_.begin(); it != hidden_.end();) {
            if (distance(**it, c) <= distances_.visible) {
                (*it)->setHidden(false);
                visible_.push_back(*it);
                it = hidden_.erase(it);
            } else {
                ++it;
            }
        }
        showPage(c, count, make, place);
        if (distances_.visible == 1) {
            showPage(c > 0 ? c - 1 : 0, count, make, place);
            showPage(c < count - 1 ? c + 1 : c, count, make, place);
        }
        moveItemFromVisiableArrToHiddenArr(c);
        removeFarItems(c);
    }

    // Visible pages too far from `c` are hidden, or leave when farther still.
    void moveItemFromVisiableArrToHiddenArr(int64_t c) {
        for (auto it = visible_.begin(); it != visible_.end();) {
            const int64_t d = distance(**it, c);
            if (d <= distances_.visible) {
                ++it;
                continue;
            }
            auto page = *it;
            it = visible_.erase(it);
            if (d <= distances_.hidden) {
                page->setHidden(true);
                hidden_.push_back(page);
            } else {
                page->removeFromSuperview();
            }
        }
    }

    // Hidden pages too far from `c` leave the screen.
    void removeFarItems(int64_t c) {
        dropHidden([&](const Page& page) { return distance(page, c) > distances_.hidden; });
    }

    std::shared_ptr<Page> visiblePage(int64_t index) const {
        for (const auto& page : visible_) {
            if (page->index() == index) return page;
        }
        return nullptr;
    }

    // The hidden pages leave the screen (all, or those the test picks).
    void dropHidden(const std::function<bool(const Page&)>& which = {}) {
        for (auto it = hidden_.begin(); it != hidden_.end();) {
            if (which && !which(**it)) {
                ++it;
                continue;
            }
            auto page = *it;
            it = hidden_.erase(it);
            page->removeFromSuperview();
        }
    }

    // Every page leaves the screen.
    void dropAll() {
        dropHidden();
        auto pages = std::move(visible_);
        visible_.clear();
        for (auto& page : pages) page->removeFromSuperview();
    }

    template <class F>
    void forEachPage(F&& f) const {
        for (const auto& page : visible_) f(*page);
        for (const auto& page : hidden_) f(*page);
    }

private:
    static int64_t distance(const Page& page, int64_t c) {
        const int64_t d = page.index() - c;
        return d < 0 ? -d : d;
    }

    void showPage(int64_t index, int64_t count, const Make& make, const Place& place) {
        auto page = visiblePage(index);
        if (!page && index >= 0 && index < count) {
            page = make(index);
            if (page) visible_.push_back(page);
        }
        if (page) place(*page, index);
    }

    Distances distances_;
    std::vector<std::shared_ptr<Page>> visible_;
    std::vector<std::shared_ptr<Page>> hidden_;
};
