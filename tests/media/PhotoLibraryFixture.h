#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "support/TestContainer.h"
#include "media/PHPhotoLibrary.h"
#include "media/PhotoAlbumHelper.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"

namespace quilltest {

// A full load of the library, waited for: the folder is read on workers.
inline void loadAllAlbums() {
    struct Loaded : PhotoAlbumHelperLoadData {
        bool done = false;
        void photoAlbumHelperCompletedWithFailResultAndError(bool, const std::optional<PhotoLibraryError>&) override {
            done = true;
        }
    };
    auto loaded = std::make_shared<Loaded>();
    PhotoAlbumHelper::sharePhotoAlbum()->asynchronizeLoadFullPhotoAlbumWithDelegate(loaded);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return loaded->done; }, 60.0));
}

// The album of that title after a full load of the library; null when there
// is none.
inline std::shared_ptr<PhotoAlbumGroup> loadedAlbum(const std::string& title) {
    loadAllAlbums();
    for (const auto& group : *PhotoAlbumHelper::sharePhotoAlbum()->allGroups()) {
        if (group->libGroup() && group->libGroup()->localizedTitle() == title) return group;
    }
    return nullptr;
}

// A fresh container whose photo library folder the test fills: pictures with
// or without an EXIF date, videos, damaged files, folders and links.
class PhotoLibraryFixture : public TestContainer {
protected:
    std::string library() const { return PHPhotoLibrary::libraryPath(); }
    std::string inLibrary(const std::string& relative) const {
        return platform::TextUtils::pathByAppendingComponent(library(), relative);
    }
    // Writes the bytes at the path below the library, making its folder.
    std::string put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        const std::string path = inLibrary(relative);
        platform::FileManager::createDirectory(std::filesystem::path(path).parent_path().string());
        images::writeFile(path, bytes);
        return path;
    }
    std::string putPicture(const std::string& relative, uint32_t color = images::kRed, int width = 40,
                           int height = 30) {
        return put(relative, images::pngBytes(images::filled(width, height, color)));
    }
    std::string putDatedJpeg(const std::string& relative, const std::string& exifDate, uint32_t color = images::kBlue) {
        return put(relative, images::jpegBytesWithDate(images::filled(40, 30, color), exifDate));
    }
    std::string putCorruptJpeg(const std::string& relative) {
        return put(relative, images::undecodableJpegBytes(images::filled(64, 48, images::kGreen)));
    }
    static void setModified(const std::string& path, double secondsSince1970) {
        timeval times[2] = {{time_t(secondsSince1970), 0}, {time_t(secondsSince1970), 0}};
        ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
    }
    // Runs the main loop until the condition holds (answers arrive from the
    // thumbnail pool).
    static bool runUntil(const std::function<bool()>& condition) {
        return platform::RunLoop::main().runUntil(condition, 30.0);
    }
};

}  // namespace quilltest
