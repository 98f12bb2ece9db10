#pragma once

// Installs every kind of viewer the viewer hub shows, in the order in which
// a file is classified.
void installReaderKinds();
