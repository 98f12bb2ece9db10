// A song or video file in the user's libraries as the readers see it: opened
// through the restricted media opening, its tags, duration and attached
// picture read (and the picture decoded) as the music library reads a song,
// its creation date as the photo library reads a video; and the date texts
// the readers parse. The first byte picks the file's extension, which
// chooses how the opening reads it.
#include "FuzzContainer.h"
#include "media/MPMediaItemArtwork.h"
#include "media/MusicLibraryReader.h"
#include "media/PHAsset.h"
#include "media/PhotoAssetReader.h"
#include "platform/services/FileManager.h"
#include "platform/imaging/UIImage.h"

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

    std::string why;
    if (auto item = MusicLibraryReader::readItem(path, relative, &why)) {
        if (item->artwork) (void)item->artwork->imageWithSize(platform::Size{64.0, 64.0});
    }
    if (extension == "mp4" || extension == "mov" || extension == "m4v") {
        if (auto asset = PhotoAssetReader::readAsset(path, "fuzz")) (void)asset->creationDate();
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)PhotoAssetReader::parseIsoDate(text);
    (void)PhotoAssetReader::parseExifDate(text);
    return 0;
}
