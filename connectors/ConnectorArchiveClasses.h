#pragma once

// Registers the stored classes of the cloud connectors: the listed-file
// records of Box, Google Drive and OneDrive, which task files hold as their
// download sources. The owner of the run calls it once after
// registerTaskArchiveClasses(); a test that reads or writes these records
// calls it in its fixture.
void registerConnectorArchiveClasses();
