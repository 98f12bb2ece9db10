#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class UIImage;
}

// Animated pictures: whether a picture file has more than one frame, the
// total play time of a GIF file, and one animated picture of all the frames
// of a file. They keep no state and may run on any thread.
class UIImageGIFExtension {
public:
    // What animationDurationPath answers for a file that is no GIF: the
    // single-precision 0.1.
    static constexpr double kNotAGIFDuration = static_cast<double>(0.1f);

    // True when the picture file has more than one frame; false for a single
    // picture and for a file that cannot be read.
    static bool imageIsAnimatePath(const std::string& path);
    static bool imageIsAnimateUrl(const std::string& url);

    // The sum of the delays of the file's graphic-control blocks, read with
    // giflib, in seconds; a damaged file answers the delays read before the
    // damage.
    static double animationDurationPath(const std::string& path);
    static double animationDurationUrl(const std::string& url);

    // An animated picture of every frame of the file, each counted for its
    // own GIF delay (a frame without delay for one hundredth of a second), the
    // duration being their sum; empty when the file cannot be opened or a
    // frame cannot be read. The duration argument is not used. On a worker
    // thread that has been asked to stop it ends the thread (checked before
    // each frame). A file whose frames together would pass Bitmap's pixel
    // limit (told from its headers), or would not fit in the decode budget
    // beside the pictures held now, gives its first frame as a still picture;
    // the frames hold their share of the budget for as long as they live.
    static std::shared_ptr<platform::UIImage> animatedImageWithAnimatedGIFURLDuration(const std::string& url,
                                                                                      double duration);
    static std::shared_ptr<platform::UIImage> animatedImageWithAnimatedGIFPathDuration(const std::string& path,
                                                                                       double duration);
    static std::shared_ptr<platform::UIImage> animatedImageWithAnimatedGIFDataDuration(std::vector<uint8_t> data,
                                                                                       double duration);

    // Writes every frame of the picture file as a JPEG (quality 0.9) into the
    // folder, named after the file without its extension and the frame's
    // index from 0: "name(0).jpg", "name(1).jpg", ... Frames that cannot be
    // decoded are skipped. Answers the paths written, in frame order; absent
    // when the file is no picture.
    static std::optional<std::vector<std::string>> exportAnimatePagesFolder(const std::string& path,
                                                                           const std::string& folder);
};
