#pragma once
#include <memory>
#include <string>

#include "platform/ui/InterfaceFile.h"

namespace platform {

// An interface file that holds one view (a cell or a stand-alone view) and
// connects nothing to an owner: each load makes the view afresh.
class ViewInterfaceFile {
public:
    // Registers the file, unless it is registered already, with `make` as
    // the maker of its view (a callable answering a shared pointer to it).
    template <class Make>
    static void registerOnce(const std::string& name, Make make) {
        if (InterfaceFile::isRegistered(name)) return;
        InterfaceFile::registerBuilder(name, [make](InterfaceFileContents& contents, const InterfaceFileOwner&) {
            contents.addObject(std::static_pointer_cast<UIView>(make()));
        });
    }
};

}  // namespace platform
