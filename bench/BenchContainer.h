#pragma once
// The container of a benchmark that runs the transfer layer in its own
// process: a fresh temporary folder as the container, the main run loop bound
// to the calling thread and emptied, the stored classes registered and an
// instance owner of its own. close() (or the destructor) ends the owner and
// removes the folder.
#include "support/TestContainer.h"

#include "core/CoreArchiveClasses.h"
#include "platform/services/Container.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/RunLoop.h"
#include "transfer/TaskArchiveClasses.h"

#include <memory>
#include <string>

namespace benchsetup {

class BenchContainer {
public:
    BenchContainer() = default;
    ~BenchContainer() { close(); }
    BenchContainer(const BenchContainer&) = delete;
    BenchContainer& operator=(const BenchContainer&) = delete;

    // Makes the folder (named after the prefix) the container.
    void open(const std::string& prefix) {
        root_ = quilltest::makeTempFolder(prefix);
        // The container's folders are a setting of the owner: it comes first.
        owner_ = std::make_unique<platform::InstanceOwner>();
        platform::Container::setRoot(root_);
        platform::RunLoop::main().bindToCurrentThread();
        registerCoreArchiveClasses();
        registerTaskArchiveClasses();
    }
    void close() {
        owner_.reset();
        if (!root_.empty()) quilltest::removeTree(root_);
        root_.clear();
    }
    const std::string& root() const { return root_; }
    // The bench's owner, open() made it.
    platform::InstanceOwner& owner() { return *owner_; }

private:
    std::string root_;
    std::unique_ptr<platform::InstanceOwner> owner_;
};

}  // namespace benchsetup
