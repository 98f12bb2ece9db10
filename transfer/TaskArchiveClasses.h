#pragma once

// Registers the stored classes of the transfer layer: the task record, every
// service's task class and the server records a task file or the server list
// holds, each with the chain of classes its archives name. The owner of the
// run calls it once after registerCoreArchiveClasses(), before the first task
// file or server list is read; a test suite registers both in every owner it
// makes. A new service adds its classes here.
void registerTaskArchiveClasses();
