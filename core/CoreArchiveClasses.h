#pragma once

// Registers the stored classes of the core: the file record, the server
// record and the history record. The owner of the run calls it once, before
// any store reads its file, with the tables of the layers above
// (registerTaskArchiveClasses, registerConnectorArchiveClasses); a test suite
// registers them in every owner it makes.
void registerCoreArchiveClasses();
