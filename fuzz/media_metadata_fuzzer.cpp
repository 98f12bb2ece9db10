// A song or video file in the user's libraries as the media probe reads it:
// opened through the descriptor with the containers of songs and videos, its
// tags, duration and cover (found at its place in the file) read, and the
// cover decoded as the music library's rows decode it; and the date texts
// the photo library parses. The first byte picks the file's extension.
#include "FuzzContainer.h"
#include "media/MPMediaItemArtwork.h"
#include "media/PhotoAssetReader.h"
#include "platform/imaging/MediaProbeService.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/FileManager.h"
#include "platform/services/OwnedHandle.h"

#include <fcntl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {
constexpr std::array<const char*, 8> kExtensions{"mp3", "m4a", "wav", "aiff", "mp4", "mov", "m4v", "caf"};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::container();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t pick = data[0] % kExtensions.size();
    const std::string extension = kExtensions[pick];
    const std::string relative = "input." + extension;
    const std::string path = quillfuzz::container() + "/Documents/" + relative;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if (!platform::FileManager::writeAtomically(path, bytes, 0644, nullptr, platform::FileManager::Flush::none))
        return 0;

    platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return 0;
    const auto answer = platform::MediaProbeService::probe(::dup(file.get()));
    if (auto cover = answer.readCover(file.get()); !cover.empty()) {
        if (auto artwork = MPMediaItemArtwork::artworkWithData(std::move(cover)))
            (void)artwork->imageWithSize(platform::Size{64.0, 64.0});
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)PhotoAssetReader::parseIsoDate(text);
    (void)PhotoAssetReader::parseExifDate(text);
    return 0;
}
