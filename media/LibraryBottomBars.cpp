/*
 * Stacks the progress bar and the banner above a toolbar in one pass and returns the space each
 * takes, leaving zeros for whatever is not shown.
 */
#include "media/LibraryBottomBars.h"

#include "shell/CAppDelegate.h"
#include "shell/CFrameworkViewController.h"
#include "shell/CNavigationController.h"

LibraryBottomBars::Heights LibraryBottomBars::placeAboveToolbar(const std::shared_ptr<CNavigationController>& nav,
                                                                double toolbarHeight) {
    Heights heights;
    if (!CAppDelegate::isRunningOnIPhoneDevice()) return heights;
    auto app = CAppDelegate::sharedAppDelegate();
    auto framework = app ? app->cframework() : nullptr;
    const bool filled = framework && framework->filledWithADView();
    if (filled) heights.banner = app->adHeight();
    if (nav) {
        // The bar alone keeps a small gap; with its text strip it takes none.
        if (nav->isShowingProgressView() && !nav->isShowingProgressTextView()) heights.progress = 2.5;
        // With toolbar 44 and banner 50, a bar with its text strip sits at margin 94, above the
        // banner at 44. Without the strip the bar sits at 44 and the banner moves up to 46.5.
        nav->showProgressViewAtBottomMargin(toolbarHeight + (nav->isShowingProgressTextView() ? heights.banner : 0.0));
    }
    if (filled) framework->adjustIAdFrameForToolbar(toolbarHeight + heights.progress);
    return heights;
}
