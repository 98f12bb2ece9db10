/*
 * Ties each archive class name to the C++ type that stands for it, together with the names of its
 * ancestors. Every call passes the class's own name first and then a list that leaves that name
 * out, runs from nearest ancestor to furthest and ends in the common host or task name. The calls
 * keep no result and do not use one another's.
 */
#include "transfer/TaskArchiveClasses.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "transfer/CBoxTaskObject.h"
#include "transfer/CDropBoxTaskObject.h"
#include "transfer/CFTPHost.h"
#include "transfer/CFTPSHost.h"
#include "transfer/CFTPSTask.h"
#include "transfer/CFTPTask.h"
#include "transfer/CGoogleDriveTaskObject.h"
#include "transfer/CSFTPHost.h"
#include "transfer/CSFTPTask.h"
#include "transfer/CSMBHost.h"
#include "transfer/CSMBTask.h"
#include "transfer/CSkyDriveTaskObject.h"
#include "transfer/CTaskObject.h"
#include "transfer/CWebsiteHost.h"
#include "transfer/CWebsiteTaskObject.h"

void registerTaskArchiveClasses() {
    using platform::ArchiveClassRegistry;
    // Used only as the end of the server chains; unlike the task name below, it gets no type of
    // its own here.
    const std::string host = CHostObject::kArchiveClassName;
    const std::string task = CTaskObject::kArchiveClassName;
    // Server records.
    ArchiveClassRegistry::registerType<CFTPHost>(CFTPHost::kArchiveClassName, {host});
    // Two ancestors, nearest first: the FTP host's name, then the common host name.
    ArchiveClassRegistry::registerType<CFTPSHost>(CFTPSHost::kArchiveClassName, {CFTPHost::kArchiveClassName, host});
    ArchiveClassRegistry::registerType<CSFTPHost>(CSFTPHost::kArchiveClassName, {host});
    ArchiveClassRegistry::registerType<CSMBHost>(CSMBHost::kArchiveClassName, {host});
    ArchiveClassRegistry::registerType<CWebsiteHost>(CWebsiteHost::kArchiveClassName, {host});
    // Task records.
    ArchiveClassRegistry::registerType<CTaskObject>(task);
    ArchiveClassRegistry::registerType<CFTPTask>(CFTPTask::kArchiveClassName, {task});
    // Same shape as the FTPS host: the FTP task's name comes before the common task name, while
    // the other services' tasks list the common name alone.
    ArchiveClassRegistry::registerType<CFTPSTask>(CFTPSTask::kArchiveClassName, {CFTPTask::kArchiveClassName, task});
    ArchiveClassRegistry::registerType<CSFTPTask>(CSFTPTask::kArchiveClassName, {task});
    ArchiveClassRegistry::registerType<CSMBTask>(CSMBTask::kArchiveClassName, {task});
    ArchiveClassRegistry::registerType<CDropBoxTaskObject>(CDropBoxTaskObject::kArchiveClassName, {task});
    ArchiveClassRegistry::registerType<CBoxTaskObject>(CBoxTaskObject::kArchiveClassName, {task});
    ArchiveClassRegistry::registerType<CGoogleDriveTaskObject>(CGoogleDriveTaskObject::kArchiveClassName, {task});
    ArchiveClassRegistry::registerType<CSkyDriveTaskObject>(CSkyDriveTaskObject::kArchiveClassName, {task});
    ArchiveClassRegistry::registerType<CWebsiteTaskObject>(CWebsiteTaskObject::kArchiveClassName, {task});
}
