/*
 * Saves pictures and videos as new files in the photo library folder. Each public write settles
 * the name on the caller's thread and hands the slow work to the thumbnail pool through runWrite.
 * There placeInLibrary writes a temporary file and moves it to a free name, and complete brings
 * the result back to the main thread. A work function answers the name used, or nothing on
 * failure, which becomes the error the caller receives.
 */
#include "media/ALAssetsLibrary.h"

#include <cctype>

#include "core/CFileObject.h"
#include "platform/services/WorkerPool.h"
#include "media/PHPhotoLibrary.h"
#include "media/PhotoAssetReader.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/imaging/ImageOrientation.h"
#include "platform/imaging/ImageSource.h"
#include "platform/services/FileManager.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"

using namespace platform;

namespace {
constexpr double kJpegQuality = 0.92;

Error writeError(const std::string& description) {
    Error error;
    error.localizedDescription = description;
    return error;
}

void complete(ALAssetsLibrary::WriteCompletion completion, std::optional<std::string> url, std::optional<Error> error) {
    // The reload comes before the completion, so a caller that fetches from inside its completion
    // already finds the new file.
    RunLoop::main().post([completion = std::move(completion), url = std::move(url), error = std::move(error)] {
        // The next fetch reads the library folder again, new file included.
        if (!error) PHPhotoLibrary::sharedPhotoLibrary()->reload();
        if (completion) completion(url, error);
    });
}

// Puts the bytes into the library folder under the name or its first free
// form, through a hidden temporary file, so that nothing there is replaced
// and no part of a file is ever seen. Answers the name used.
std::optional<std::string> placeInLibrary(const std::string& name,
                                          const std::function<bool(const std::string& temporary)>& write) {
    const std::string folder = PHPhotoLibrary::libraryPath();
    if (!FileManager::createDirectory(folder)) return std::nullopt;
    // The leading dot hides the file, and the new GUID keeps writes running at the same time from
    // sharing a temporary name.
    const std::string temporary = TextUtils::pathByAppendingComponent(folder, ".saving-" + TextUtils::newGUID());
    if (!write(temporary)) {
        // A failed write may have left part of a file behind, so it is removed before giving up.
        FileManager::removeItem(temporary);
        return std::nullopt;
    }
    std::string used;
    // The name finally taken can differ from the one asked for, and the asset's URL must be built
    // from the former.
    if (!FileManager::moveItemToFreeName(temporary, folder, name, FileManager::kBlankNumbering, &used)) {
        FileManager::removeItem(temporary);
        return std::nullopt;
    }
    return used;
}

// The submitted job holds the completion; a stopped pool answers at once.
void runWrite(ALAssetsLibrary::WriteCompletion completion,
              std::function<std::optional<std::string>()> work, std::string failure) {
    // The job gets a copy and the original stays here for a refused submission, so one of the two
    // is called. The shared pointer lets the job, whose captures are const, move the completion
    // out.
    auto held = std::make_shared<ALAssetsLibrary::WriteCompletion>(completion);
    const bool queued = CFileObject::thumbnailPool().submit([held, work = std::move(work), failure] {
        auto name = work();
        if (name) {
            complete(std::move(*held), ALAssetsLibrary::assetURLForIdentifier(*name), std::nullopt);
        } else {
            complete(std::move(*held), std::nullopt, writeError(failure));
        }
    });
    if (!queued) complete(std::move(completion), std::nullopt, writeError(failure));
}
}  // namespace

std::string ALAssetsLibrary::assetURLForIdentifier(const std::string& localIdentifier) {
    std::string ext = TextUtils::pathExtension(localIdentifier);
    // The cast is needed because toupper is undefined for negative char values, which bytes
    // outside ASCII can be.
    for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "assets-library://asset/asset." + ext + "?id=" + TextUtils::percentEscapeUnreserved(localIdentifier) +
           "&ext=" + ext;
}

void ALAssetsLibrary::writeImageToSavedPhotosAlbum(const std::shared_ptr<UIImage>& image, const std::string& fileName,
                                                   WriteCompletion completion) {
    const std::string ext = TextUtils::asciiLowercase(TextUtils::pathExtension(fileName));
    const bool jpeg = ext == "jpg" || ext == "jpeg";
    // Folders in the name are dropped, so the file lands directly in the library folder.
    std::string name = TextUtils::lastPathComponent(fileName);
    // An empty name, or one with a leading dot that would make the file hidden, is replaced by
    // "image.jpg" or "image.png".
    if (name.empty() || name[0] == '.') name = "image" + std::string(jpeg ? ".jpg" : ".png");
    // The extension has to match the bytes written: "photo.heic" becomes "photo.png", while
    // "photo.jpeg" keeps its name.
    if (!jpeg) name = TextUtils::deletingPathExtension(name) + ".png";
    // Runs on the pool, so it captures the image by shared pointer and the name by value; the
    // caller may let go of both.
    auto work = [image, name, jpeg]() -> std::optional<std::string> {
        if (!image || !image->CGImage()) return std::nullopt;
        std::optional<std::vector<uint8_t>> bytes;
        if (jpeg) {
            // The orientation goes into the JPEG's EXIF block.
            bytes = ImageEncoder::JPEGRepresentation(*image, kJpegQuality);
        } else {
            // PNG keeps no orientation: the pixels are turned upright first.
            const auto& stored = *image->CGImage();
            // A quarter turn swaps the sides: 4000 by 3000 stored pixels are drawn as 3000 by
            // 4000.
            const bool sideways = orientationIsSideways(image->imageOrientation());
            const int w = sideways ? stored.height() : stored.width();
            const int h = sideways ? stored.width() : stored.height();
            auto upright = drawUpright(stored, image->imageOrientation(), w, h);
            // Marked as up because the pixels have already been turned; the old orientation would
            // turn them twice.
            if (upright) bytes = ImageEncoder::PNGRepresentation(UIImage(upright, 1.0, UIImageOrientationUp));
        }
        // Reached with no bytes when drawing or encoding failed; nothing has been written to the
        // folder by then.
        if (!bytes) return std::nullopt;
        return placeInLibrary(name, [&](const std::string& temporary) {
            return FileManager::createFileAtomically(temporary, *bytes);
        });
    };
    runWrite(std::move(completion), std::move(work), "The picture could not be saved.");
}

void ALAssetsLibrary::writeVideoAtPathToSavedPhotosAlbum(const std::string& path, WriteCompletion completion) {
    const std::string name = TextUtils::lastPathComponent(path);
    auto work = [path, name]() -> std::optional<std::string> {
        // A video gets no substitute name: an empty or hidden one makes the write fail.
        if (name.empty() || name[0] == '.') return std::nullopt;
        auto asset = PhotoAssetReader::readAsset(path, name);
        // The file is opened as an asset before copying, so one that cannot be read, or is not a
        // video, never reaches the library folder.
        if (!asset || asset->mediaType() != PHAsset::PHAssetMediaTypeVideo) return std::nullopt;
        return placeInLibrary(name, [&](const std::string& temporary) {
            return FileManager::copyItem(path, temporary);
        });
    };
    runWrite(std::move(completion), std::move(work), "The video could not be saved.");
}
