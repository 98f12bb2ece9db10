#include "transfer/TaskArchiveClasses.h"

#include "transfer/CBoxTaskObject.h"
#include "transfer/CDropBoxTaskObject.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CGoogleDriveTaskObject.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSMBTask.h"
#include "transfer/CSkyDriveTaskObject.h"
#include "transfer/CTaskObject.h"
#include "transfer/CWebsiteTaskObject.h"

void registerTaskArchiveClasses() {
    CTaskObject::registerArchiveClass();
    CFTPTask::registerArchiveClass();
    CFTPSTask::registerArchiveClass();
    CSFTPTask::registerArchiveClass();
    CSMBTask::registerArchiveClass();
    CDropBoxTaskObject::registerArchiveClass();
    CBoxTaskObject::registerArchiveClass();
    CGoogleDriveTaskObject::registerArchiveClass();
    CSkyDriveTaskObject::registerArchiveClass();
    CWebsiteTaskObject::registerArchiveClass();
}
