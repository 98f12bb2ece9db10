#pragma once
#include <string>

// One entry of a Box folder as the service lists it: a file, a folder or a
// web link.
struct CBoxItem {
    std::string id;
    // "file", "folder" or "web_link".
    std::string type;
    std::string name;
};
