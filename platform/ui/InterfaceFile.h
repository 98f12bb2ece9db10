#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"

namespace platform {

// The object an interface file is loaded for: a controller (a screen loading
// its own view), a view, or nobody (cells and stand-alone views). Builders
// connect outlets and wire actions on it.
class InterfaceFileOwner {
public:
    InterfaceFileOwner() = default;
    InterfaceFileOwner(UIViewController* controller) : controller_(controller) {}
    InterfaceFileOwner(UIView* view) : view_(view) {}

    bool empty() const { return !controller_ && !view_; }
    UIViewController* controller() const { return controller_; }
    UIView* view() const { return view_; }
    // The owner as a T, or null when it is none or of another class.
    template <class T>
    T* as() const {
        if constexpr (std::is_base_of_v<UIViewController, T>) {
            return dynamic_cast<T*>(controller_);
        } else {
            return dynamic_cast<T*>(view_);
        }
    }

private:
    UIViewController* controller_ = nullptr;
    UIView* view_ = nullptr;
};

// The top-level objects one load of an interface file made, in file order.
class InterfaceFileContents {
public:
    void addObject(std::shared_ptr<UIView> view);
    void addObject(std::shared_ptr<UIViewController> controller);
    size_t count() const { return entries_.size(); }

    // The first top-level object of class T (or a subclass); null when the
    // file holds none.
    template <class T>
    std::shared_ptr<T> firstObjectOfClass() const {
        for (const auto& e : entries_) {
            if constexpr (std::is_base_of_v<UIViewController, T>) {
                if (auto c = std::dynamic_pointer_cast<T>(e.controller)) return c;
            } else {
                if (auto v = std::dynamic_pointer_cast<T>(e.view)) return v;
            }
        }
        return nullptr;
    }

private:
    struct Entry {
        std::shared_ptr<UIView> view;
        std::shared_ptr<UIViewController> controller;
    };
    std::vector<Entry> entries_;
};

// The interface files of the application: a builder function per file name
// that makes a fresh copy of the file's objects on each load, connects the
// owner's outlets and wires actions to it. A controller's own view comes from
// its file when the builder gives the owner a view (setView).
//
// The builders are the current owner's: each screen registers its files
// when first made, in every owner (tests register what they load). Device forms are files of their own: "Name-iPad" for the pad idiom,
// "Name-iPhone5" for the 4-inch phone; nameForDevice picks the one that fits
// the device profile. Main thread.
class InterfaceFile {
public:
    using Builder = std::function<void(InterfaceFileContents& contents, const InterfaceFileOwner& owner)>;
    // The current owner's builders (declared by the application's owner).
    struct Registry;

    // Registers (or replaces) the builder of a file.
    static void registerBuilder(const std::string& name, Builder builder);
    static void unregisterBuilder(const std::string& name);
    static bool isRegistered(const std::string& name);

    // Builds the file's objects for the owner. A file that is not registered
    // is logged and answers nothing.
    static std::optional<InterfaceFileContents> load(const std::string& name, const InterfaceFileOwner& owner = {});

    // The first top-level object of class T of a fresh load; null when the
    // file is missing or holds no T.
    template <class T>
    static std::shared_ptr<T> firstObjectOfClass(const std::string& name, const InterfaceFileOwner& owner = {}) {
        auto contents = load(name, owner);
        return contents ? contents->firstObjectOfClass<T>() : nullptr;
    }

    // The device form of a file: "base-iPad" on the pad idiom, "base-iPhone5"
    // on a 4-inch phone, when that form is registered; otherwise the base name.
    static std::string nameForDevice(const std::string& base);
};

}  // namespace platform
