#pragma once

// Registers the task record class and every per-service task class, with the
// server records they carry, so that a task file reads back as the class of
// its service. Called once at start-up with the other stored-record classes
// (and by tests that read task files), before the first task file is read.
void registerTaskArchiveClasses();
