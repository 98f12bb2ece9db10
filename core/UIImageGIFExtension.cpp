/*
 * Tells files with several frames from still ones, adds up the play time of a GIF, builds animated
 * pictures and exports frames as JPEG files. ImageSource counts and decodes the frames, while
 * giflib serves only to walk a GIF's records for its delays. Loading by path, URL or data ends in
 * animatedImageOfSource, which claims decode budget before it decodes and settles for the first
 * frame when it gets none. The duration passed to the loading methods has no effect; the play time
 * comes from the frames' own delays.
 */
#include "core/UIImageGIFExtension.h"

#include <cmath>

#include <gif_lib.h>

#include "core/NSURLExtension.h"
#include "core/UIImageExtension.h"
#include "platform/services/FileManager.h"
#include "platform/services/TextUtils.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/imaging/ImageSource.h"
#include "platform/imaging/UIImage.h"

using platform::ImageSource;
using platform::UIImage;

namespace {

// Lets a unique_ptr close the file on every way out of the reading method. The error of closing is
// dropped.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The pixels every frame of the source takes, held whole; told from the
// headers, before anything is decoded. Absent past what one picture may hold.
std::optional<uint64_t> framesPixels(const ImageSource& source) {
    // The limit applies to the sum: 100 frames of 1000 x 1000 count as 100 million pixels. Testing
    // after each addition ends the loop early and keeps the sum far from overflowing.
    uint64_t pixels = 0;
    for (size_t i = 0; i < source.count(); ++i) {
        const auto info = source.propertiesAtIndex(i);
        if (!info) return std::nullopt;
        pixels += uint64_t(info->pixelWidth) * uint64_t(info->pixelHeight);
        if (pixels > platform::Bitmap::kMaxPixels) return std::nullopt;
    }
    return pixels;
}

// The frame's pixels, holding the animation's share of the decode budget for
// as long as any frame lives.
std::shared_ptr<const platform::Bitmap> heldBy(std::shared_ptr<platform::Bitmap> pixels,
                                               const std::shared_ptr<platform::DecodeBudget::Lease>& lease) {
    if (!pixels) return nullptr;
    struct Held {
        std::shared_ptr<platform::Bitmap> pixels;
        std::shared_ptr<platform::DecodeBudget::Lease> lease;
    };
    auto held = std::make_shared<Held>(Held{std::move(pixels), lease});
    // This pointer leads to the bitmap but shares ownership of Held, so the lease lives as long as
    // the pixels are in use. A pointer owning the bitmap alone would give the budget back too
    // early.
    return std::shared_ptr<const platform::Bitmap>(held, held->pixels.get());
}

std::shared_ptr<UIImage> animatedImageOfSource(std::unique_ptr<ImageSource> source) {
    if (!source) return nullptr;
    const size_t count = source->count();
    // Too many frames to hold at once, or no room for them beside the other
    // pictures held now: the first one, as a still picture.
    const auto pixels = framesPixels(*source);
    auto lease = pixels ? platform::DecodeBudget::tryAcquire(*pixels * 4) : std::nullopt;
    if (!lease) {
        UIImageExtension::cancellationPoint();
        // The still picture is decoded without a lease.
        const auto info = source->propertiesAtIndex(0);
        return info ? UIImage::imageWithCGImage(source->createImageAtIndex(0), 1.0, info->orientation) : nullptr;
    }
    // All frames share this one lease, so the whole share is returned when the last of them is
    // gone, not bit by bit.
    const auto held = std::make_shared<platform::DecodeBudget::Lease>(std::move(*lease));
    std::vector<std::shared_ptr<UIImage>> frames;
    frames.reserve(count);
    long hundredths = 0;
    for (size_t i = 0; i < count; ++i) {
        UIImageExtension::cancellationPoint();
        const auto info = source->propertiesAtIndex(i);
        // One frame that cannot be read gives up the whole animation, whereas the export below
        // skips such a frame.
        if (!info) return nullptr;
        auto frame = UIImage::imageWithCGImage(heldBy(source->createImageAtIndex(i), held), 1.0, info->orientation);
        if (!frame) return nullptr;
        frames.push_back(std::move(frame));
        // Rounding matters here: 0.29 * 100.0 comes out just under 29, and a plain cast would make
        // it 28. A missing or zero delay counts as one hundredth, so delays of 0.1, 0 and 0.05
        // seconds add up to 10 + 1 + 5 = 16, or 0.16 seconds.
        long delay = info->gifDelayTime ? std::lround(*info->gifDelayTime * 100.0) : 0;
        hundredths += delay > 0 ? delay : 1;
    }
    return UIImage::animatedImageWithImages(std::move(frames), hundredths / 100.0);
}

}  // namespace

bool UIImageGIFExtension::imageIsAnimatePath(const std::string& path) {
    auto source = ImageSource::createWithPath(path);
    // Frames decide, not the format: a GIF with a single frame is a still picture.
    return source && source->count() > 1;
}

bool UIImageGIFExtension::imageIsAnimateUrl(const std::string& url) {
    const auto path = NSURLExtension::fileURLPath(url);
    return path && imageIsAnimatePath(*path);
}

double UIImageGIFExtension::animationDurationPath(const std::string& path) {
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(path.c_str(), &error));
    // This value is returned only when giflib cannot open the file. A read error later on ends the
    // walk and keeps the sum reached so far.
    if (!gif) return kNotAGIFDuration;
    long sum = 0;
    // A flag is needed because a break inside the switch leaves only the switch, not the loop.
    bool reading = true;
    while (reading) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                    reading = false;
                    break;
                }
                int codeSize = 0;
                GifByteType* code = nullptr;
                if (DGifGetCode(gif.get(), &codeSize, &code) == GIF_ERROR) {
                    reading = false;
                    break;
                }
                // The compressed data is of no interest, but it has to be read to its end, marked
                // by a null block, before the next record can be asked for.
                while (code && reading)
                    if (DGifGetCodeNext(gif.get(), &code) == GIF_ERROR) reading = false;
                break;
            }
            case EXTENSION_RECORD_TYPE: {
                int label = 0;
                GifByteType* block = nullptr;
                // Delay bytes of 44 and 1 give 44 + 256 = 300 hundredths, or 3 seconds. A zero
                // delay adds nothing here, unlike in animatedImageOfSource, so the two totals can
                // differ.
                if (DGifGetExtension(gif.get(), &label, &block) == GIF_ERROR) {
                    reading = false;
                    break;
                }
                // block[0] is the block's length; the delay follows the
                // packed field, least significant byte first.
                if (label == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 3) sum += block[2] | (block[3] << 8);
                // An extension can have more blocks, which must also be read through to reach the
                // next record.
                while (block && reading)
                    if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) reading = false;
                break;
            }
            case TERMINATE_RECORD_TYPE:
                reading = false;
                break;
            default:
                break;
        }
    }
    return sum / 100.0;
}

double UIImageGIFExtension::animationDurationUrl(const std::string& url) {
    const auto path = NSURLExtension::fileURLPath(url);
    return path ? animationDurationPath(*path) : kNotAGIFDuration;
}

std::shared_ptr<UIImage> UIImageGIFExtension::animatedImageWithAnimatedGIFURLDuration(const std::string& url,
                                                                                      double duration) {
    const auto path = NSURLExtension::fileURLPath(url);
    return path ? animatedImageWithAnimatedGIFPathDuration(*path, duration) : nullptr;
}

std::shared_ptr<UIImage> UIImageGIFExtension::animatedImageWithAnimatedGIFPathDuration(const std::string& path,
                                                                                       double) {
    return animatedImageOfSource(ImageSource::createWithPath(path));
}

std::shared_ptr<UIImage> UIImageGIFExtension::animatedImageWithAnimatedGIFDataDuration(std::vector<uint8_t> data,
                                                                                       double) {
    return animatedImageOfSource(ImageSource::createWithData(std::move(data)));
}

std::optional<std::vector<std::string>> UIImageGIFExtension::exportAnimatePagesFolder(const std::string& path,
                                                                                     const std::string& folder) {
    auto source = ImageSource::createWithPath(path);
    // Absent means that the file could not be opened as a picture; failures of single frames show
    // only as a shorter list.
    if (!source) return std::nullopt;
    // For "cat.gif" the pages are named "cat(0).jpg", "cat(1).jpg" and so on, inside the folder.
    const std::string stem = platform::TextUtils::pathByAppendingComponent(
        folder, platform::TextUtils::deletingPathExtension(platform::TextUtils::lastPathComponent(path)));
    std::vector<std::string> written;
    for (size_t i = 0; i < source->count(); ++i) {
        const auto info = source->propertiesAtIndex(i);
        auto frame = info ? UIImage::imageWithCGImage(source->createImageAtIndex(i), 1.0, info->orientation) : nullptr;
        // The number in the name is the frame's index, so a skipped frame leaves a gap in the
        // names.
        if (!frame) continue;
        const auto jpeg = platform::ImageEncoder::JPEGRepresentation(*frame, 0.9);
        const std::string target = stem + "(" + std::to_string(i) + ").jpg";
        // Only pages that were encoded and written are listed, so a position in the list is not
        // always the frame's index.
        if (jpeg && platform::FileManager::writeAtomically(target, *jpeg)) written.push_back(target);
    }
    return written;
}
