#pragma once

// Registers the stored classes of the cloud connectors: the listed-file
// records of Box, Google Drive and OneDrive, which task files hold as their
// download sources. The owner of the run calls it once after
// registerTaskArchiveClasses(); a test suite registers it in every owner it
// makes.
void registerConnectorArchiveClasses();
