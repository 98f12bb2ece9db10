#pragma once
#include <cstdint>
#include <memory>

class CToolBarControl;
class CToolBarItemDelegate;

// The bottom toolbar of a list screen's marked rows, shared by the file
// browser and the library lists: the long toolbar of a picker page, and the
// items following the number of marked rows. Its items carry the list
// screens' tags (CListTableViewController). Main thread only.
class CListSelectionToolbar {
public:
    // A picker page's toolbar: Select All (Unselect All while anything is
    // marked) and Upload, on the long labelled style.
    static std::shared_ptr<CToolBarControl> pickerToolbar(double width, double height,
                                                          const std::shared_ptr<CToolBarItemDelegate>& delegate);
    // Upload, share, move and delete take one marked row or more; rename and
    // open in exactly one; Select All reads Unselect All while any is marked.
    static void followMarks(CToolBarControl& toolbar, int64_t marked);
};
