#include "transfer/CFTPSTask.h"

#include "platform/services/ArchiveClassRegistry.h"
#include "transfer/CFTPSHost.h"

void CFTPSTask::registerArchiveClass() {
    CFTPSHost::registerArchiveClass();
    platform::ArchiveClassRegistry::registerType<CFTPSTask>(kArchiveClassName,
                                                            {CFTPTask::kArchiveClassName, CTaskObject::kArchiveClassName});
}

std::shared_ptr<CFTPSHost> CFTPSTask::ftpsHostObject() const {
    return std::dynamic_pointer_cast<CFTPSHost>(hostObject());
}
