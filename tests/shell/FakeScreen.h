#pragma once
// A screen that a shell screen opened through the installed makers
// (CRootViewController::Screens), named for what it stands in for: it keeps
// what it was opened with and whether it came and went animated.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIViewController.h"
#include "shell/CRootViewController.h"

namespace quilltest {

class FakeScreen : public platform::UIViewController {
public:
    explicit FakeScreen(std::string name) : name(std::move(name)) {}
    void viewWillAppear(bool animated) override { appearedAnimated = animated; }
    void viewWillDisappear(bool animated) override { disappearedAnimated = animated; }

    std::string name;
    std::optional<std::string> selected;
    std::optional<uint64_t> mode;
    std::optional<bool> appearedAnimated;
    std::optional<bool> disappearedAnimated;
};

using FakeScreenList = std::vector<std::shared_ptr<FakeScreen>>;

// A maker of screens of that name, each noted in `opened`.
inline CRootViewController::Screens::Make fakeScreenMaker(FakeScreenList& opened, std::string name) {
    return [&opened, name] {
        auto screen = std::make_shared<FakeScreen>(name);
        opened.push_back(screen);
        return screen;
    };
}

// A maker of the photo album list or the music library: screens of that
// name with the mode word they were given.
inline CRootViewController::Screens::MakeWithMode fakeLibraryMaker(FakeScreenList& opened, std::string name) {
    return [&opened, name](std::optional<uint64_t> mode) {
        auto screen = std::make_shared<FakeScreen>(name);
        screen->mode = mode;
        opened.push_back(screen);
        return screen;
    };
}

// A local file browser maker: screens named "files" with the file to select
// and the mode word they were given.
inline decltype(CRootViewController::Screens::localFiles) fakeLocalFilesMaker(FakeScreenList& opened) {
    return [&opened](const std::optional<std::string>& file, std::optional<uint64_t> mode) {
        auto screen = std::make_shared<FakeScreen>("files");
        screen->selected = file;
        screen->mode = mode;
        opened.push_back(screen);
        return screen;
    };
}

}  // namespace quilltest
