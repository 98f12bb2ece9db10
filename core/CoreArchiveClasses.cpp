/*
 * Enters the file, host and history record types in the archive class registry, each under the
 * name constant that the type itself provides.
 */
#include "core/CoreArchiveClasses.h"

#include "core/CFileObject.h"
#include "core/CHistoryObject.h"
#include "core/CHostObject.h"
#include "platform/services/ArchiveClassRegistry.h"

void registerCoreArchiveClasses() {
    using platform::ArchiveClassRegistry;
    ArchiveClassRegistry::registerType<CFileObject>(CFileObject::kArchiveClassName);
    ArchiveClassRegistry::registerType<CHostObject>(CHostObject::kArchiveClassName);
    ArchiveClassRegistry::registerType<CHistoryObject>(CHistoryObject::kArchiveClassName);
}
