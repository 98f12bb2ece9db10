#pragma once
#include <memory>
#include <string>

#include "platform/ui/UINavigationController.h"
#include "remote/CFileTableViewController.h"

// What the cloud and the server browsers share around their folder levels:
// each folder is a level of its own, pushed by the level it was opened from,
// and an upload started from a level goes to that level's folder, named to
// the task centre before the file table queues it.
class CRemoteFolderBrowser : public CFileTableViewController {
public:
    void uploadFileStart() override;
    // Only in the picker's upload-to flow.
    void uploadToEnd() override;

protected:
    // Names this level's upload mode, server and folder to the task centre.
    virtual void setPendingUpload() = 0;

    // Pushes a level of the same kind that `make` gives (its folder set),
    // in this level's mode and under the title; nothing without a
    // navigation stack.
    template <class Make>
    void pushSubFolder(const std::string& title, Make make) {
        auto nav = navigationController();
        if (!nav) return;
        auto sub = make();
        sub->setControllerMode(controllerMode());
        sub->setTitle(title);
        subFolder_ = sub;
        nav->pushViewController(sub, true);
    }
    // The level pushed last from this one, while it is on the navigation
    // stack (or held elsewhere). A level left with Back ends with its
    // listing, however long: it is not kept for a screen nobody shows.
    std::shared_ptr<CFileTableViewController> subFolder() const { return subFolder_.lock(); }

private:
    std::weak_ptr<CFileTableViewController> subFolder_;
};
