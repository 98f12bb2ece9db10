#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/imaging/UIImage.h"
#include "platform/ui/UIImagePickerController.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UIPopoverController.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIViewController.h"
#include "shell/CThemeImageView.h"

// The pad's theme picker: a panel that slides up from the bottom with a strip
// of picture tiles (the presets, the user's own pictures and an add tile that
// opens the photo library). The chosen picture becomes the framework's
// background and is remembered relative to the container. The class
// operations give start-up the current picture, register the presets and
// convert the theme files of older versions.
class CThemeSettingViewController : public platform::UIViewController,
                                    public CThemeImageViewProtocol,
                                    public platform::UIImagePickerControllerDelegate,
                                    public platform::UIPopoverControllerDelegate {
public:
    static constexpr const char* kThemeImagePathKey = "theme_image_path_default";
    static constexpr const char* kSwitchToRelativePathKey = "THEME_SWITCH_ABSOLUTE_TO_RELATE_PATH_KEY";
    static constexpr const char* kUserThemeFolder = ".usertheme";
    static constexpr const char* kOldImageNamesFile = "imageNames.txt";
    static constexpr const char* kOldCurrentThemeFile = "CurrentThemePicture";
    // The strip holds at most this many tiles, the add tile counted.
    static constexpr size_t kMaxTiles = 10;
    static constexpr double kPanelHiddenY = 748.0;
    static constexpr double kPanelShownY = 500.0;
    static constexpr double kTileStep = 214.6;
    static constexpr double kTileGap = 28.0;
    static constexpr double kStripLeading = 35.0;

    // Converts the theme files of older versions (at every pad start) and,
    // once per installation, stores an absolute current theme again in its
    // relative form.
    static void upgradePreviousThemes();
    // Registers the preset pictures ("name.ext" or "folder/name.ext" in the
    // application's resources) when none are registered yet; names without
    // a resource are passed over.
    static void addPresetBgImageNames(const std::vector<std::string>& names);
    // Full paths of the presets, in order.
    static const std::vector<std::string>& presetBgImageNames();
    // The presets' paths, found once per run of the application.
    struct PresetBackgrounds {
        std::vector<std::string> paths;
    };
    // The current theme picture: the stored one, else the first preset
    // (which is then stored); nothing when neither can be read.
    static std::shared_ptr<platform::UIImage> defaultThemeImage();
    // Stores a user picture as "user_theme_N.png" (JPEG data) under the first
    // free number; answers its full path, nothing when it could not be
    // written. Callable on any thread.
    static std::optional<std::string> saveImage(const std::shared_ptr<platform::UIImage>& image);
    // Caches/.usertheme.
    static std::string userThemeFolder();
    // The full path of the current theme; nothing when none is stored.
    static std::optional<std::string> currentThemePath();

    // Outlets.
    std::shared_ptr<platform::UIView> contentView() const { return contentView_.lock(); }
    void setContentView(std::weak_ptr<platform::UIView> view) { contentView_ = std::move(view); }
    std::shared_ptr<platform::UIScrollView> contentScrollView() const { return contentScrollView_.lock(); }
    void setContentScrollView(std::weak_ptr<platform::UIScrollView> view) { contentScrollView_ = std::move(view); }
    void setTargetBgImageView(std::weak_ptr<platform::UIImageView> view) { targetBgImageView_ = std::move(view); }
    std::shared_ptr<platform::UIImageView> targetBgImageView() const { return targetBgImageView_.lock(); }

    const std::vector<std::shared_ptr<CThemeImageView>>& themeImageViewArr() const { return themeImageViewArr_; }
    std::shared_ptr<platform::UIImagePickerController> photoPicker() const { return photoPicker_; }
    std::shared_ptr<platform::UIPopoverController> photoPopController() const { return photoPopController_; }
    std::shared_ptr<platform::UIView> loadingView() const { return loadingView_; }
    std::shared_ptr<platform::UIActivityIndicatorView> loadIndicatorView() const { return loadIndicatorView_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::UIInterfaceOrientation) const override { return true; }
    uint64_t supportedInterfaceOrientations() const override { return platform::UIInterfaceOrientationMaskAll; }

    // The panel's hide button.
    void hiddenBtnClicked(platform::UIControl& sender);
    void fillSystemImageViews();
    void fillUserImageViews();
    void fillAddButtonView();
    bool alreadyExsitAddButton() const;
    // Marks the tile of the current theme: red frame, no delete button.
    void defaultImageHiddenDeleteButton();
    void addToShowImageViewsAnimation(bool animated);
    void setDefaultBackgroundImageWithPathAnimation(const std::string& path, bool animated);

    // CThemeImageViewProtocol.
    void ThemeImageSelected(CThemeImageView& tile) override;
    void ThemeImageNeedRemove(CThemeImageView& tile) override;
    // The photo library.
    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::UIImagePickerController& picker,
                                                            const platform::UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::UIImagePickerController&) override {}
    // Background thread: reduces and stores the picked picture, then hands
    // the result to selectedImage on the main thread and waits for it.
    void saveSelectedImageInfo(const platform::UIImagePickerMediaInfo& info);
    // Main thread: the stored picture's path, nothing when it could not be
    // stored (no tile is added, the theme stays).
    void selectedImage(const std::optional<std::string>& path);
    bool popoverControllerShouldDismissPopover(platform::UIPopoverController&) override;
    void popoverControllerDidDismissPopover(platform::UIPopoverController&) override;

private:
    std::shared_ptr<CThemeImageView> makeTile(const std::optional<std::string>& path, int32_t type, bool editable);
    void openPhotoLibrary(CThemeImageView& addTile);

    std::weak_ptr<platform::UIView> contentView_;
    std::weak_ptr<platform::UIScrollView> contentScrollView_;
    std::weak_ptr<platform::UIImageView> targetBgImageView_;
    std::vector<std::shared_ptr<CThemeImageView>> themeImageViewArr_;
    std::shared_ptr<platform::UIImagePickerController> photoPicker_;
    std::shared_ptr<platform::UIPopoverController> photoPopController_;
    std::shared_ptr<platform::UIView> loadingView_;
    std::shared_ptr<platform::UIActivityIndicatorView> loadIndicatorView_;
};

// Registers the picker's interface file "CThemeSettingViewController-iPad":
// a screen-sized view that lets touches through outside its panel, the panel
// below the screen's bottom edge with its hide button and tile strip.
void registerThemeSettingInterfaceFile();
