/*
 * Adds the listed-file record classes of three cloud connectors to the archive registry, so that
 * archives holding them can be read back.
 */
#include "connectors/ConnectorArchiveClasses.h"

#include "connectors/Box/CBoxFileObject.h"
#include "connectors/GoogleDrive/CGoogleDriveFileObject.h"
#include "connectors/OneDrive/CSkyDriveFileObject.h"
#include "platform/services/ArchiveClassRegistry.h"

void registerConnectorArchiveClasses() {
    using platform::ArchiveClassRegistry;
    // Each class is registered with this one-name list, the archive name of CFileObject, beside
    // its own name.
    const std::string file = CFileObject::kArchiveClassName;
    ArchiveClassRegistry::registerType<CBoxFileObject>(CBoxFileObject::kArchiveClassName, {file});
    ArchiveClassRegistry::registerType<CGoogleDriveFileObject>(CGoogleDriveFileObject::kArchiveClassName, {file});
    ArchiveClassRegistry::registerType<CSkyDriveFileObject>(CSkyDriveFileObject::kArchiveClassName, {file});
}
