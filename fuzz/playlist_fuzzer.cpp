// A playlist (".m3u") in the music library's folder, read as the library
// reads its folder: each entry resolved below the playlist's folder to one
// of the library's songs (two small WAVE files made at start).
#include "FuzzContainer.h"
#include "media/MPMediaLibrary.h"
#include "platform/services/FileManager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A WAVE file of a tenth of a second of silence (8 kHz, 8 bits, mono).
std::vector<uint8_t> silentWave() {
    const uint32_t samples = 800;
    std::vector<uint8_t> bytes;
    auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    text("RIFF");
    u32(36 + samples);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    text("data");
    u32(samples);
    bytes.insert(bytes.end(), samples, 0x80);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillfuzz::container();
    const std::string root = MPMediaLibrary::libraryPath();
    const auto wave = silentWave();
    if (!platform::FileManager::createDirectory(root + "/Album") ||
        !platform::FileManager::writeAtomically(root + "/Album/one.wav", wave) ||
        !platform::FileManager::writeAtomically(root + "/two.wav", wave))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string list = MPMediaLibrary::libraryPath() + "/Album/list.m3u";
    if (!platform::FileManager::writeAtomically(list, bytes, 0644, nullptr, platform::FileManager::Flush::none))
        return 0;
    auto library = MPMediaLibrary::defaultMediaLibrary();
    library->refresh();
    for (const auto& playlist : library->contents()->playlists) (void)playlist->name();
    return 0;
}
