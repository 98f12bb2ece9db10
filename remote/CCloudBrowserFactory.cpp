#include "remote/CCloudBrowserFactory.h"

#include "remote/CBoxViewController.h"
#include "remote/CDropboxViewController.h"
#include "remote/CGoogleDriveViewController.h"
#include "remote/CSkyDriveViewController.h"

std::shared_ptr<CFileTableViewController> CCloudBrowserFactory::rootBrowser(uint64_t recordType,
                                                                            std::optional<uint64_t> mode) {
    std::shared_ptr<CFileTableViewController> browser;
    switch (recordType) {
    case CMostRecentRecord::kTypeDropbox: browser = CDropboxViewController::create(); break;
    case CMostRecentRecord::kTypeBox: browser = CBoxViewController::create(); break;
    case CMostRecentRecord::kTypeGoogleDrive: browser = CGoogleDriveViewController::create(); break;
    case CMostRecentRecord::kTypeOneDrive: browser = CSkyDriveViewController::create(); break;
    default: return nullptr;
    }
    if (mode) browser->setControllerMode(*mode);
    return browser;
}
