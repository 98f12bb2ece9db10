#pragma once

// Installs what the shell and the core reach of the subsystems above them:
// the remote-options request through InterfaceCaller, the progress screen,
// and the idle-timer switch of the application object.
void installUpperHooks();
