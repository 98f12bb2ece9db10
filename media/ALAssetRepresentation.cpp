/*
 * Reads an asset's file by path, opening it anew for each read, so no descriptor or position is
 * kept between calls.
 */
#include "media/ALAssetRepresentation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/services/FileManager.h"
#include "platform/services/OwnedHandle.h"

int64_t ALAssetRepresentation::size() const {
    auto attributes = platform::FileManager::attributesOfItem(path_);
    return attributes ? static_cast<int64_t>(attributes->size) : -1;
}

size_t ALAssetRepresentation::getBytesFromOffsetLengthError(uint8_t* buffer, int64_t offset, size_t length,
                                                            std::optional<platform::Error>* error) const {
    // The error is written only on failure; a caller that passes it in empty can tell a failed
    // read from the 0 at the end of the file.
    auto unavailable = [&]() -> size_t {
        if (error) {
            platform::Error failure;
            failure.localizedDescription = "The asset's data could not be read";
            failure.domain = kErrorDomain;
            failure.code = kErrorDataUnavailable;
            *error = failure;
        }
        return 0;
    };
    if (offset < 0) return unavailable();
    platform::UniqueFd file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return unavailable();
    size_t done = 0;
    while (done < length) {
        // A read may return less than asked, so the loop goes on from where it stopped. With 60
        // bytes left and a length of 100, it gets 60, then 0, and answers 60.
        const ssize_t got = ::pread(file.get(), buffer + done, length - done, off_t(offset) + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        // A failure part way discards the count, though the buffer may already hold some bytes.
        if (got < 0) return unavailable();
        if (got == 0) break;
        done += size_t(got);
    }
    return done;
}
