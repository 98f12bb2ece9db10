#pragma once

// Fills each lower layer's one struct of hooks (PlatformHooks, CoreHooks,
// TransferHooks, ShellLayerHooks, LocalHooks, MediaHooks) with what it
// reaches of the layers above it and installs it in the current owner; the
// owner's hooks group calls it once, at start-up.
void installUpperHooks();
