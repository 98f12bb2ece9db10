#include "platform/imaging/LibavLibrary.h"

#include <dlfcn.h>

#include <array>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern "C" {
#include <libavutil/macros.h>
}

namespace platform {
namespace {

// The run-time names of the libraries these headers were written for, so
// a library of another major version (another binary interface) is never
// taken.
#define QUILL_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)
constexpr std::array kLibraries = {
    QUILL_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
    QUILL_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),
    QUILL_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
    QUILL_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR),
};
#undef QUILL_SONAME

}  // namespace

bool LibavLibrary::load() {
#if defined(__SANITIZE_ADDRESS__)
    // Some libraries the video libraries pull in keep what their start-up
    // allocates for the life of the process, in a way the leak checker
    // cannot see; it is not this program's to free.
    __lsan::ScopedDisabler libraryStartUp;
#endif
    std::array<void*, kLibraries.size()> handles{};
    for (size_t i = 0; i < kLibraries.size(); ++i) {
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) return false;
    }
    // Each function from the first library that has it.
    auto find = [&](const char* name) -> void* {
        for (void* h : handles)
            if (void* symbol = dlsym(h, name)) return symbol;
        return nullptr;
    };
#define QUILL_LIBAV_RESOLVE(fn)                                  \
    fn = reinterpret_cast<decltype(&::fn)>(find(#fn));           \
    if (!fn) return false;
    QUILL_LIBAV_FUNCTIONS(QUILL_LIBAV_RESOLVE)
#undef QUILL_LIBAV_RESOLVE
    av_log_set_level(AV_LOG_QUIET);
    return true;
}

const LibavLibrary* LibavLibrary::get() {
    static const LibavLibrary* const library = [] {
        auto* loaded = new LibavLibrary;
        if (loaded->load()) return static_cast<const LibavLibrary*>(loaded);
        delete loaded;
        return static_cast<const LibavLibrary*>(nullptr);
    }();
    return library;
}

}  // namespace platform
