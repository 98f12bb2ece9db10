#pragma once
#include "remote/CBaseProgressViewController.h"

// The download tab of the progress screen.
class CDownloadTaskViewController : public CBaseProgressViewController {
public:
    CDownloadTaskViewController() : CBaseProgressViewController(kOperationDownloadTab) {}
};
