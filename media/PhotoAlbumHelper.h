#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/PhotoAlbumAsset.h"
#include "media/PhotoAlbumGroup.h"
#include "platform/imaging/UIImage.h"
#include "platform/services/Error.h"

// An error of the photo library as its readers report it: its code
// (-3311 access refused by the user, -3312 by restrictions, -1 busy).
struct PhotoLibraryError {
    static constexpr int64_t kAccessUserDenied = -3311;
    static constexpr int64_t kAccessRestricted = -3312;
    static constexpr int64_t kBusy = -1;
    int64_t code = 0;
    std::string localizedDescription;
};

// What a reader of the photo library is told when a load ends.
class PhotoAlbumHelperLoadData {
public:
    virtual ~PhotoAlbumHelperLoadData() = default;
    virtual void photoAlbumHelperCompletedWithFailResultAndError(bool /*failed*/,
                                                                 const std::optional<PhotoLibraryError>&) {}
    virtual void photoAlbumHelperLoadGroupFailResultAndError(const std::shared_ptr<PhotoAlbumGroup>&, bool /*failed*/,
                                                             const std::optional<PhotoLibraryError>&) {}
    virtual void photoAlbumHelperLoadPhotoFailResultAndError(const std::shared_ptr<platform::UIImage>&,
                                                             bool /*failed*/,
                                                             const std::optional<PhotoLibraryError>&) {}
    virtual void photoAlbumHelperLoadVideoFailResultAndError(const std::shared_ptr<void>&, bool /*failed*/,
                                                             const std::optional<PhotoLibraryError>&) {}
};

// The application's one access point to the photo library: its albums with
// a poster each, an album's assets newest first, and saving pictures and
// videos of the Documents folder into it. Main thread.
class PhotoAlbumHelper {
public:
    using GroupList = std::vector<std::shared_ptr<PhotoAlbumGroup>>;
    using WriteCompletion =
        std::function<void(const std::optional<std::string>& assetURL, const std::optional<platform::Error>& error)>;
    using CountCompletion = std::function<void(int64_t processed, int64_t saved)>;

    // The poster: a square of this many points (times the screen scale).
    static constexpr double kPosterSide = 40.0;

    // The one helper, kept by the current owner.
    static std::shared_ptr<PhotoAlbumHelper> sharePhotoAlbum();
    virtual ~PhotoAlbumHelper() = default;

    // Lists every album that holds anything (smart albums first, then the
    // user's) into allGroups(), reading the library folder again off the
    // main thread; reports on the main thread once it has been read.
    virtual void asynchronizeLoadFullPhotoAlbumWithDelegate(const std::weak_ptr<PhotoAlbumHelperLoadData>& delegate);
    // Fills the group's assets, newest first.
    void asynchronizeLoadAlbumGroupWithDelegate(const std::shared_ptr<PhotoAlbumGroup>& group,
                                                const std::weak_ptr<PhotoAlbumHelperLoadData>& delegate);
    // Requests one picture into the item; reports at once with what it
    // holds so far.
    void asynchronizeLoadPhotoWithDelegate(const std::shared_ptr<PhotoAlbumAsset>& item,
                                           const std::weak_ptr<PhotoAlbumHelperLoadData>& delegate);

    // The albums of the last full load; the album list shows this very list.
    const std::shared_ptr<GroupList>& allGroups() const { return allGroup_; }
    void clearLibMem() { allGroup_->clear(); }

    static bool canSaveImageToPhotoAlbum(const std::string& path);
    static bool canSaveVideoToPhotoAlbum(const std::string& path);
    static bool canSaveImgOrVideoToPhotoAlbum(const std::string& path);
    static bool canSaveImgAndVideoToPhotoAlbum(const std::vector<std::string>& paths);

    // One write each; the completion comes through the main run loop.
    bool saveImageCompleteBlock(const std::string& path, WriteCompletion completion);
    bool saveVideoCompleteBlock(const std::string& path, WriteCompletion completion);
    // Saves the files one at a time, the last first, each waited for in a
    // nested run of the main loop; the completion gets the number processed
    // and the number saved, once. An empty list calls nothing.
    bool saveImageAndVideoCompleteBlock(const std::vector<std::string>& paths, CountCompletion completion);
    // The same for pictures only, after clearLibMem().
    bool saveImagesCompleteBlock(const std::vector<std::string>& paths, CountCompletion completion);

private:
    bool saveEach(const std::vector<std::string>& paths, bool picturesOnly, bool dropCompletion,
                  CountCompletion completion);

    std::shared_ptr<GroupList> allGroup_ = std::make_shared<GroupList>();
    // Lives as long as the helper: a load that ends after it calls nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::weak_ptr<PhotoAlbumHelperLoadData> delegate_;
};
