#pragma once
// A song or video that a test wrote or exported, opened in the test's own
// process to check what it holds. The application never opens one this way:
// its files are parsed by the media probe only.
#include <fcntl.h>

#include <string>

#include "platform/imaging/MediaInput.h"

namespace quilltest::images {

inline platform::libav::FormatHandle openWrittenMedia(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return platform::MediaInput::open(fd, nullptr, platform::MediaInput::extensionOf(path));
}

}  // namespace quilltest::images
