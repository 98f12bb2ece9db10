#pragma once
#include "remote/CBaseProgressViewController.h"

// The upload tab of the progress screen.
class CUploadTaskViewController : public CBaseProgressViewController {
public:
    CUploadTaskViewController() : CBaseProgressViewController(kOperationUploadTab) {}
};
