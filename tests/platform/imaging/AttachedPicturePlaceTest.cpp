#include "platform/imaging/AttachedPicturePlace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "TestContainer.h"

using platform::AttachedPicturePlace;
namespace images = quilltest::images;

namespace {

class AttachedPicturePlaceTest : public quilltest::TestContainer {
protected:
    std::string path(const std::string& name) const { return containerRoot() + "/" + name; }
    static std::vector<uint8_t> picture() { return images::pngBytes(images::filled(16, 16, images::kGreen)); }
    static std::vector<uint8_t> junk(size_t n) {
        std::vector<uint8_t> bytes(n);
        for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 3);
        return bytes;
    }
    static std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
};

// The place of the picture's bytes: where the media library read them when
// it tells and they are there, else where the search finds them, at the
// file's start or its end; none where the file holds them only encoded.
TEST_F(AttachedPicturePlaceTest, FindsThePictureWhereItLiesAsItIs) {
    const auto pic = picture();
    const uint64_t large = AttachedPicturePlace::kSearchedBytes + 8 * 1024 * 1024;
    std::vector<uint8_t> encoded;
    for (uint8_t b : pic) encoded.insert(encoded.end(), {uint8_t('a' + (b >> 4)), uint8_t('a' + (b & 15))});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t readAt;
        std::optional<uint64_t> offset;
    } cases[] = {
        {"told", joined({junk(100), pic, junk(50)}), 100, 100},
        {"not told", joined({junk(100), pic, junk(50)}), -1, 100},
        {"told wrongly", joined({junk(100), pic, junk(50)}), 7, 100},
        {"told past the end", joined({junk(100), pic}), 1 << 20, 100},
        {"the whole file", pic, -1, 0},
        {"its start repeated before it", joined({std::vector<uint8_t>(pic.begin(), pic.begin() + 40), pic}), -1, 40},
        {"across the seam of two reads", joined({junk((1 << 20) - 30), pic}), -1, (1 << 20) - 30},
        {"encoded", joined({junk(100), encoded}), -1, std::nullopt},
        {"cut short", joined({junk(100), std::vector<uint8_t>(pic.begin(), pic.end() - 1)}), -1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        images::writeFile(path("song"), c.bytes);
        const auto place = AttachedPicturePlace::locate(path("song"), pic, c.readAt);
        ASSERT_EQ(place.has_value(), c.offset.has_value());
        if (!place) continue;
        EXPECT_EQ(place->offset, *c.offset);
        EXPECT_EQ(place->length, pic.size());
        EXPECT_EQ(place->readFrom(path("song")), pic);
    }

    // Tags kept at the end of a file larger than the searched start: found
    // in its end, without a read of its middle (a hole here).
    {
        images::writeFile(path("long"), junk(64));
        std::filesystem::resize_file(path("long"), large - pic.size() - 10);
        std::FILE* out = std::fopen(path("long").c_str(), "ab");
        ASSERT_TRUE(out);
        const auto tail = joined({pic, junk(10)});
        ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), out), tail.size());
        std::fclose(out);
        const auto place = AttachedPicturePlace::locate(path("long"), pic, -1);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->offset, large - pic.size() - 10);
        EXPECT_EQ(place->readFrom(path("long")), pic);
    }
}

// Anything that is not the regular file the place was found in is not read:
// the file changed or replaced (even by one holding the same bytes), a link,
// a pipe (whose opening would wait for a writer), a folder, nothing at all.
TEST_F(AttachedPicturePlaceTest, ReadsOnlyFromTheFileItWasFoundIn) {
    const auto pic = picture();
    const auto bytes = joined({junk(100), pic, junk(50)});
    const std::string song = path("song");
    const std::string other = path("other");
    const struct {
        const char* name;
        bool holdsItStill;
        std::function<void()> change;
    } cases[] = {
        {"rewritten alike, a second later", true, [&] {
             images::writeFile(song, bytes);
             const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
             ASSERT_EQ(::utimes(song.c_str(), later), 0);
         }},
        {"grown", true, [&] { images::writeFile(song, joined({bytes, junk(1)})); }},
        {"cut short", false, [&] { std::filesystem::resize_file(song, 120); }},
        {"replaced by a copy", true, [&] {
             images::writeFile(other, bytes);
             std::filesystem::rename(other, song);
         }},
        {"a link to a copy", false, [&] {
             images::writeFile(other, bytes);
             std::filesystem::remove(song);
             std::filesystem::create_symlink(other, song);
         }},
        {"a pipe", false, [&] {
             std::filesystem::remove(song);
             ASSERT_EQ(::mkfifo(song.c_str(), 0644), 0);
         }},
        {"a folder", false, [&] {
             std::filesystem::remove(song);
             std::filesystem::create_directory(song);
         }},
        {"removed", false, [&] { std::filesystem::remove(song); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(song);
        std::filesystem::remove_all(other);
        images::writeFile(song, bytes);
        const timeval earlier[2] = {{1500000000, 0}, {1500000000, 0}};
        ASSERT_EQ(::utimes(song.c_str(), earlier), 0);
        const auto place = AttachedPicturePlace::locate(song, pic, 100);
        ASSERT_TRUE(place);
        ASSERT_EQ(place->readFrom(song), pic);
        c.change();
        EXPECT_FALSE(place->readFrom(song));
        // Found again in a regular file that holds it still, nowhere else.
        const auto again = AttachedPicturePlace::locate(song, pic, 100);
        EXPECT_EQ(again.has_value(), c.holdsItStill);
        if (again) {
            EXPECT_EQ(again->readFrom(song), pic);
        }
    }
}

}  // namespace
