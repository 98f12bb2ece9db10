#pragma once
#include <memory>

class CNavigationController;

// On a phone the task progress bar (with its text strip) and the advertising
// banner sit above a library screen's toolbar. Places both for a toolbar of
// the given height and tells what they take of the bottom; on a pad nothing
// moves and both are 0.
class LibraryBottomBars {
public:
    struct Heights {
        double banner = 0.0;
        double progress = 0.0;
    };
    static Heights placeAboveToolbar(const std::shared_ptr<CNavigationController>& nav, double toolbarHeight);
};
