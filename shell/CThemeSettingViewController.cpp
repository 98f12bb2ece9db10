/*
 * Runs the theme picker: a panel that slides in with a strip of preset pictures, the user's own
 * pictures and an add tile. The class operations work on stored state, that is the preset list,
 * the folder of user pictures and the current theme's path in the user defaults, and the panel
 * reads that same state to build and mark its tiles. A picked photo is reduced and saved on a
 * worker thread, then comes back to the main thread to become a tile and the current theme.
 * Whoever changes the stored path must refresh the marks afterwards.
 */
#include "shell/CThemeSettingViewController.h"

#include <cmath>

#include "core/CPathManager.h"
#include "core/TARNImage.h"
#include "platform/services/OwnedFolder.h"
#include "platform/services/ContainerRoot.h"
#include "platform/imaging/ImageSource.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/Device.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/PropertyList.h"
#include "platform/services/RunLoop.h"
#include "platform/services/UserDefaults.h"
#include "platform/services/WorkerThread.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILog.h"

using platform::Color;
using platform::FileManager;
using platform::Rect;
using platform::UIImage;
using platform::UserDefaults;

namespace {
// Returns a reference to the one shared list, so what addPresetBgImageNames appends is what the
// strip and the default theme see.
std::vector<std::string>& presets() { return platform::InstanceOwner::shared<CThemeSettingViewController::PresetBackgrounds>()->paths; }

// Numbers tried for a new user picture before giving up.
constexpr int kMaxPictureNumber = 10000;

// The picture of a regular file (a pipe or a device is never read), reduced
// as every background is.
// A stored picture (in the application's own caches) is read from the
// container's root, no step a link; a preset from the resources by its path.
std::shared_ptr<UIImage> ownPicture(const std::string& path) {
    // The read is capped at the image reader's size limit; when no bytes come back the result is
    // null, which callers treat as no picture.
    auto bytes = platform::ContainerRoot::readFile(path, platform::ImageSource::kMaxFileBytes);
    return bytes ? UIImage::imageWithData(std::move(*bytes)) : nullptr;
}

std::shared_ptr<UIImage> backgroundPicture(const std::string& path) {
    if (platform::ContainerRoot::ownRelative(path)) return TARNImage::reduceImageWithUIImage(ownPicture(path));
    if (!FileManager::fileSize(path)) return nullptr;
    return TARNImage::reduceImageFilePath(path);
}

// Chooses its source as backgroundPicture does but leaves the picture unreduced, so the upgrade
// stores old pictures again at the size they had.
std::shared_ptr<UIImage> filePicture(const std::string& path) {
    if (platform::ContainerRoot::ownRelative(path)) return ownPicture(path);
    if (!FileManager::fileSize(path)) return nullptr;
    return UIImage::imageWithContentsOfFile(path);
}

// The path is stored without its absolute prefix, and currentThemePath puts the prefix back. Write
// the key through here, or the two no longer match.
void storeCurrentTheme(const std::string& fullPath) {
    UserDefaults::standard().setString(CThemeSettingViewController::kThemeImagePathKey,
                                       CPathManager::sharedPathManager().removeAbsolutePrefixForPath(fullPath));
}

// A name of the older list that names a file directly in Caches: anything
// with a folder part could reach (and delete) files elsewhere.
bool isPlainName(const std::string& name) {
    // "photo.png" passes, while "a/photo.png" and ".." do not. A std::string may hold a null
    // character, where a C path would end early and name another file, so that is refused as well.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
}  // namespace

// Class operations.

std::string CThemeSettingViewController::userThemeFolder() {
    return platform::Container::cachesPath() + "/" + kUserThemeFolder;
}

std::optional<std::string> CThemeSettingViewController::currentThemePath() {
    auto stored = UserDefaults::standard().stringForKey(kThemeImagePathKey);
    // A missing value and an empty one both mean that no theme was chosen.
    if (!stored || stored->empty()) return std::nullopt;
    return CPathManager::sharedPathManager().addAbsolutePrefixForPath(*stored);
}

void CThemeSettingViewController::upgradePreviousThemes() {
    const std::string caches = platform::Container::cachesPath();
    const std::string namesFile = caches + "/" + kOldImageNamesFile;
    // The names file marks the old pictures as still to be moved. It is removed after the loop, so
    // a run that was cut short starts again and passes over the entries whose old file is already
    // gone.
    if (platform::ContainerRoot::attributesOfItem(namesFile)) {
        auto list = platform::PropertyList::readFile(namesFile);
        const auto* names = list ? list->arrayPtr() : nullptr;
        // A list that cannot be read counts as empty, so the old current picture below is still
        // dealt with.
        for (const auto& entry : names ? *names : platform::PlistValue::Array{}) {
            const auto* name = entry.stringPtr();
            if (!name || !isPlainName(*name)) continue;
            const std::string old = caches + "/" + *name;
            if (!platform::ContainerRoot::attributesOfItem(old)) continue;
            // The old picture goes only once its copy is stored.
            if (saveImage(filePicture(old))) platform::ContainerRoot::removeItem(old);
        }
        // The old current theme was a separate file: it becomes one more user picture, and the
        // stored path is pointed at that copy before the old file is removed.
        const std::string oldCurrent = caches + "/" + kOldCurrentThemeFile;
        if (auto picture = filePicture(oldCurrent)) {
            if (auto saved = saveImage(picture)) {
                storeCurrentTheme(*saved);
                platform::ContainerRoot::removeItem(oldCurrent);
            }
        }
        platform::ContainerRoot::removeItem(namesFile);
    }

    auto& defaults = UserDefaults::standard();
    // Separate from the step above and run once, guarded by its own flag: a path that was stored
    // whole is written again through storeCurrentTheme.
    if (!defaults.boolForKey(kSwitchToRelativePathKey)) {
        auto stored = defaults.stringForKey(kThemeImagePathKey);
        if (stored && !stored->empty()) storeCurrentTheme(*stored);
        defaults.setBool(kSwitchToRelativePathKey, true);
        defaults.synchronize();
    }
}

void CThemeSettingViewController::addPresetBgImageNames(const std::vector<std::string>& names) {
    auto& list = presets();
    // The list is filled once; later calls change nothing as long as it holds at least one path.
    if (!list.empty()) return;
    const auto& bundle = platform::Bundle::mainBundle();
    for (const auto& name : names) {
        std::string folder, file = name;
        // Splits the name for the bundle lookup: "themes/blue.sky.png" gives folder "themes",
        // resource "blue.sky" and type "png". Without a slash the folder is empty, and without a
        // dot the type is.
        if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
            folder = name.substr(0, slash);
            file = name.substr(slash + 1);
        }
        std::string resource = file, type;
        if (const size_t dot = file.rfind('.'); dot != std::string::npos) {
            resource = file.substr(0, dot);
            type = file.substr(dot + 1);
        }
        auto path = bundle.pathForResource(resource, type, folder);
        if (!path) {
            platform::UILog::warn("no preset background \"" + name + "\" among the resources");
            continue;
        }
        // A repeated path keeps its first place. The order matters because the first entry is the
        // fallback theme.
        if (std::find(list.begin(), list.end(), *path) == list.end()) list.push_back(*path);
    }
}

const std::vector<std::string>& CThemeSettingViewController::presetBgImageNames() { return presets(); }

std::shared_ptr<UIImage> CThemeSettingViewController::defaultThemeImage() {
    const auto& list = presets();
    auto path = currentThemePath();
    // With nothing stored, the first preset is shown but not recorded, so the theme still counts
    // as not chosen if it loads.
    if (!path) {
        if (list.empty()) return nullptr;
        path = list.front();
    }
    auto image = backgroundPicture(*path);
    // A theme that cannot be read, for instance because its file is gone, gives way to the first
    // preset, and that preset is stored so that the next start does not try the lost file again.
    if (!image && !list.empty()) {
        image = backgroundPicture(list.front());
        storeCurrentTheme(list.front());
    }
    return image;
}

// Returns the full path of the new file, or nothing when the folder, the encoding or the writing
// fails. It touches no views and no members, so it can run on the worker.
std::optional<std::string> CThemeSettingViewController::saveImage(const std::shared_ptr<UIImage>& image) {
    // No logging here: this runs on a worker, and its caller reports.
    std::error_code error;
    auto folder = platform::OwnedFolder::named(std::string("Library/Caches/") + kUserThemeFolder);
    if (!folder->ready(&error)) return std::nullopt;
    if (!image) return std::nullopt;
    // JPEG whatever the name says: stored pictures of earlier versions are
    // the same.
    auto data = platform::ImageEncoder::JPEGRepresentation(*image, 1.0);
    if (!data) return std::nullopt;
    // Takes the lowest free number: with user_theme_1.png and user_theme_3.png present, the new
    // picture becomes user_theme_2.png. A number freed by a deletion is therefore used again.
    for (int n = 1; n <= kMaxPictureNumber; ++n) {
        const std::string name = platform::Bundle::format("%@_%d.png", "user_theme", n);
        if (folder->attributesOfItem(name)) continue;
        // Replaces nothing: a name taken meanwhile moves on to the next.
        if (folder->createFileAtomically(name, *data, 0644, &error)) return folder->pathOf(name);
        // Only a taken name is worth another try; an error such as a full disk would come back for
        // each further number.
        if (error != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

// The panel.

std::shared_ptr<CThemeImageView> CThemeSettingViewController::makeTile(const std::optional<std::string>& path,
                                                                       int32_t type, bool editable) {
    auto tile = CThemeImageView::initWithFrameImagePathThemeTypeEditable(
        Rect(0, 0, CThemeImageView::kWidth, CThemeImageView::kHeight), path, type, editable);
    // Needs a controller that is already owned by a shared_ptr. The tile holds its delegate
    // weakly, so controller and tiles do not keep each other alive.
    tile->setDelegate(std::static_pointer_cast<CThemeSettingViewController>(shared_from_this()));
    return tile;
}

void CThemeSettingViewController::viewDidLoad() {
    if (!photoPicker_) photoPicker_ = std::make_shared<platform::UIImagePickerController>();
    // Tiles from an earlier load are kept. The order of the three calls is the order on the strip:
    // presets, user pictures, add tile.
    if (themeImageViewArr_.empty()) {
        fillSystemImageViews();
        fillUserImageViews();
        fillAddButtonView();
    }
    defaultImageHiddenDeleteButton();
    addToShowImageViewsAnimation(false);
    // The panel is put at its hidden position, which is the state viewDidAppear looks for before
    // it slides the panel in.
    if (auto panel = contentView()) {
        Rect frame = panel->frame();
        panel->setFrame(Rect(frame.x(), kPanelHiddenY, frame.width(), frame.height()));
    }
}

void CThemeSettingViewController::viewDidAppear(bool) {
    auto panel = contentView();
    // Slides only from the exact hidden position, so appearing again with the panel already up
    // does not restart the animation.
    if (!panel || panel->frame().y() != kPanelHiddenY) return;
    std::weak_ptr<platform::UIView> weak = panel;
    platform::UIView::animateWithDuration(0.5, [weak] {
        if (auto p = weak.lock()) {
            Rect frame = p->frame();
            p->setFrame(Rect(frame.x(), kPanelShownY, frame.width(), frame.height()));
        }
    });
}

void CThemeSettingViewController::hiddenBtnClicked(platform::UIControl&) {
    auto panel = contentView();
    if (!panel) return;
    std::weak_ptr<platform::UIView> weakPanel = panel;
    std::weak_ptr<platform::UIViewController> weakSelf = weak_from_this();
    platform::UIView::animateWithDuration(
        0.5,
        [weakPanel] {
            if (auto p = weakPanel.lock()) {
                Rect frame = p->frame();
                p->setFrame(Rect(frame.x(), kPanelHiddenY, frame.width(), frame.height()));
            }
        },
        [weakSelf](bool) {
            auto self = weakSelf.lock();
            if (!self) return;
            // The view is taken off only after the slide has ended, or the panel would vanish at
            // once. viewIfLoaded is used so that closing does not load a view.
            if (auto v = self->viewIfLoaded()) v->removeFromSuperview();
        });
}

void CThemeSettingViewController::fillSystemImageViews() {
    for (const auto& path : presets()) themeImageViewArr_.push_back(makeTile(path, CThemeImageView::kPictureTile, false));
}

void CThemeSettingViewController::fillUserImageViews() {
    // The folder is reached from the container's root: a link put in its
    // place is set aside, never listed through.
    auto folder = platform::OwnedFolder::named(std::string("Library/Caches/") + kUserThemeFolder);
    auto entries = folder->contents();
    if (!entries) return;
    // Sorted as text to give a steady order, which is not the order of the numbers:
    // user_theme_10.png comes before user_theme_2.png.
    std::sort(entries->begin(), entries->end());
    for (const auto& name : *entries) {
        // Only files can be pictures; a folder, a pipe or a link makes no tile.
        auto attributes = folder->attributesOfItem(name);
        if (!attributes || attributes->type != platform::FileType::regular) continue;
        themeImageViewArr_.push_back(makeTile(folder->pathOf(name), CThemeImageView::kPictureTile, true));
    }
}

void CThemeSettingViewController::fillAddButtonView() {
    // A full strip gets no add tile, so no further picture can be picked until one is deleted.
    if (themeImageViewArr_.size() >= kMaxTiles) return;
    auto path = platform::Bundle::mainBundle().pathForResource("theme_add", "png");
    themeImageViewArr_.push_back(makeTile(path, CThemeImageView::kAddTile, false));
}

bool CThemeSettingViewController::alreadyExsitAddButton() const {
    for (size_t i = 1; i < themeImageViewArr_.size(); ++i) {
        if (themeImageViewArr_[i]->themeType() == CThemeImageView::kAddTile) return true;
    }
    return false;
}

void CThemeSettingViewController::defaultImageHiddenDeleteButton() {
    auto current = currentThemePath();
    // With no stored theme the tiles keep the look they were built with: white frames and visible
    // delete buttons.
    if (!current) return;
    for (const auto& tile : themeImageViewArr_) {
        // Both sides are full paths. The current tile gets the red frame and loses its delete
        // button, so that the picture in use cannot be deleted from the strip; the other tiles are
        // set back, which clears the mark from the former theme.
        const bool isCurrent = tile->imageFullPath() == *current;
        tile->setDeleteButtonHidden(isCurrent);
        tile->setDefaultImageBorderColor(isCurrent ? Color::redColor() : Color::whiteColor());
    }
}

// Brings the strip in line with themeImageViewArr_ and may be called after any change to it. It
// adds a missing add tile while there is room, attaches tiles that have no superview, and places
// them from left to right in array order.
void CThemeSettingViewController::addToShowImageViewsAnimation(bool animated) {
    if (!alreadyExsitAddButton()) fillAddButtonView();
    auto strip = contentScrollView();
    if (!strip) return;
    const double count = static_cast<double>(themeImageViewArr_.size());
    strip->setContentSize(platform::Size{count * kTileStep + kStripLeading + 50.0, CThemeImageView::kHeight});
    strip->setContentOffset(platform::Point{0, 0});

    double x = kTileGap + kStripLeading;
    std::shared_ptr<CThemeImageView> previous;
    std::shared_ptr<CThemeImageView> addTile;
    for (const auto& tile : themeImageViewArr_) {
        if (!tile->superviewPointer()) strip->addSubview(tile);
        // Each place follows from the frame of the tile before it, with the fraction dropped
        // because tiles are 186.6 wide: a tile whose right edge plus gap comes to 206.6 puts the
        // next one at 206.
        if (previous) x = std::trunc(previous->frame().x() + previous->frame().width() + kTileGap);
        previous = tile;
        if (tile->themeType() == CThemeImageView::kAddTile) addTile = tile;
        const Rect frame = tile->frame();
        // Tiles already in place are left alone, so after an insertion or deletion only those that
        // shift are animated.
        if (frame.x() == x) continue;
        const Rect moved(x, frame.y(), frame.width(), frame.height());
        if (!animated) {
            tile->setFrame(moved);
            continue;
        }
        std::weak_ptr<platform::UIView> weak = tile;
        platform::UIView::animateWithDuration(0.4, [weak, moved] {
            if (auto t = weak.lock()) t->setFrame(moved);
        });
    }
    // Shows the end of the strip: the add tile if there is one, otherwise the last picture once
    // the strip is full.
    if (addTile) {
        strip->scrollRectToVisible(addTile->frame(), true);
    } else if (themeImageViewArr_.size() > kMaxTiles - 1) {
        strip->scrollRectToVisible(themeImageViewArr_.back()->frame(), true);
    }
}

void CThemeSettingViewController::setDefaultBackgroundImageWithPathAnimation(const std::string& path, bool) {
    auto picture = backgroundPicture(path);
    if (!picture) {
        // An unreadable picture would leave the background empty and be
        // stored as the theme: the current one stays.
        platform::UILog::warn("cannot read the theme picture " + path);
        return;
    }
    // The path is stored even when there is no background view to update; the picture was already
    // proved readable above.
    if (auto background = targetBgImageView()) {
        background->setAlpha(0.5);
        background->setImage(picture);
        background->setAlpha(1.0);
    }
    storeCurrentTheme(path);
}

void CThemeSettingViewController::ThemeImageSelected(CThemeImageView& tile) {
    // With no stored theme the comparison is false, so a tap on any tile goes on; a tap on the
    // current theme does nothing.
    if (tile.imageFullPath() == currentThemePath()) return;
    std::weak_ptr<platform::UIView> weakTile = tile.weak_from_this();
    // Posted, so it runs after this method has returned: the overlay's half second begins once the
    // picture below has been read, not before. The weak pointer covers a tile that is removed in
    // between.
    platform::RunLoop::main().post([weakTile] {
        if (auto t = std::static_pointer_cast<CThemeImageView>(weakTile.lock())) t->showLoading();
    });
    if (tile.themeType() == CThemeImageView::kPictureTile) {
        setDefaultBackgroundImageWithPathAnimation(tile.imageFullPath(), true);
        // Must follow the change of theme, since it reads the stored path to find the tile to
        // mark.
        defaultImageHiddenDeleteButton();
        return;
    }
    openPhotoLibrary(tile);
}

void CThemeSettingViewController::openPhotoLibrary(CThemeImageView& addTile) {
    using platform::UIImagePickerControllerSourceType;
    if (!photoPicker_) photoPicker_ = std::make_shared<platform::UIImagePickerController>();
    photoPicker_->setSourceType(
        platform::UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::PhotoLibrary)
            ? UIImagePickerControllerSourceType::PhotoLibrary
            : UIImagePickerControllerSourceType::SavedPhotosAlbum);
    photoPicker_->setDelegate(std::static_pointer_cast<CThemeSettingViewController>(shared_from_this()));
    photoPicker_->setAllowsEditing(false);
    auto bar = photoPicker_->navigationBar();
    bar->setTranslucent(true);
    platform::TitleTextAttributes title;
    title.foregroundColor = Color::blackColor();
    title.font = platform::Font::fontWithNameSize("Helvetica", 23);
    title.strokeWidth = -1;
    bar->setTitleTextAttributes(title);

    // Only one popover may be up, so an earlier one is closed before its pointer is replaced.
    if (photoPopController_) photoPopController_->dismissPopoverAnimated(false);
    photoPopController_ = std::make_shared<platform::UIPopoverController>(photoPicker_);
    photoPopController_->setDelegate(std::static_pointer_cast<CThemeSettingViewController>(shared_from_this()));
    photoPopController_->setPopoverContentSize(platform::Size{320, 480});
    auto anchor = std::static_pointer_cast<platform::UIView>(addTile.shared_from_this());
    // The popover is anchored to the add tile's own bounds with its arrow pointing down, so it
    // opens above the strip.
    photoPopController_->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        addTile.bounds(), anchor, platform::UIPopoverArrowDirectionDown, true);
}

void CThemeSettingViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    platform::UIImagePickerController& picker, const platform::UIImagePickerMediaInfo& info) {
    // A strip of exactly kMaxTiles still passes, because the add tile is counted too and
    // selectedImage lets the new picture take its place.
    if (themeImageViewArr_.size() > kMaxTiles) {
        if (photoPopController_) photoPopController_->dismissPopoverAnimated(true);
        photoPopController_.reset();
        return;
    }
    // The spinning indicator doubles as the busy flag. It is set before the worker starts and
    // cleared in selectedImage, and popoverControllerShouldDismissPopover reads it too.
    if (loadIndicatorView_ && loadIndicatorView_->isAnimating()) return;  // one picture at a time
    auto pickerView = picker.view();
    loadingView_ = std::make_shared<platform::UIView>(pickerView->bounds());
    loadingView_->setBackgroundColor(Color::white(0.5, 1.0));
    loadingView_->setAlpha(0.9);
    loadingView_->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth |
                                      platform::UIViewAutoresizingFlexibleHeight);
    loadIndicatorView_ =
        std::make_shared<platform::UIActivityIndicatorView>(platform::UIActivityIndicatorViewStyle::WhiteLarge);
    loadIndicatorView_->setCenter(platform::Point{loadingView_->bounds().midX(), loadingView_->bounds().midY()});
    loadingView_->addSubview(loadIndicatorView_);
    loadIndicatorView_->startAnimating();
    pickerView->addSubview(loadingView_);

    std::weak_ptr<platform::UIViewController> weak = weak_from_this();
    auto worker = platform::WorkerThread::create("ThemePictureSave", [weak, info] {
        // The worker holds the controller weakly until it runs, then strongly for the whole save.
        // If the controller has gone by then, nothing is saved.
        auto self = std::static_pointer_cast<CThemeSettingViewController>(weak.lock());
        if (!self) return;
        self->saveSelectedImageInfo(info);
        // The controller is let go on the main thread, where its views live.
        platform::RunLoop::main().post([self = std::move(self)] {});
    });
    // When no thread could be started, the failure path is run directly; otherwise the overlay
    // would stay and the busy flag would block later picks.
    if (!worker->start()) selectedImage(std::nullopt);
}

void CThemeSettingViewController::saveSelectedImageInfo(const platform::UIImagePickerMediaInfo& info) {
    auto path = saveImage(TARNImage::reduceImageWithUIImage(info.originalImage));
    // Waiting is what makes the bare this pointer valid: the worker's strong pointer lives until
    // selectedImage has returned.
    platform::RunLoop::main().postAndWait([this, path] { selectedImage(path); });
}

// The end of a pick for success and failure alike, on the main thread. The overlay and popover are
// cleared before the path is looked at, so a failed save leaves the picker ready for another try.
void CThemeSettingViewController::selectedImage(const std::optional<std::string>& path) {
    if (loadIndicatorView_) {
        loadIndicatorView_->stopAnimating();
        loadIndicatorView_->removeFromSuperview();
    }
    if (loadingView_) loadingView_->removeFromSuperview();
    if (photoPopController_) photoPopController_->dismissPopoverAnimated(false);
    photoPopController_.reset();
    if (!path) {
        platform::UILog::warn("the picked picture could not be stored; the theme stays");
        return;
    }
    auto tile = makeTile(*path, CThemeImageView::kPictureTile, true);
    const bool addTileLast =
        !themeImageViewArr_.empty() && themeImageViewArr_.back()->themeType() == CThemeImageView::kAddTile;
    // The new picture goes in front of the add tile: a, b, add becomes a, b, new, add. At the
    // limit it takes the add tile's place instead, giving a, b, new.
    if (addTileLast && themeImageViewArr_.size() >= kMaxTiles) {
        themeImageViewArr_.back()->removeFromSuperview();
        themeImageViewArr_.back() = tile;
    } else if (addTileLast) {
        themeImageViewArr_.insert(themeImageViewArr_.end() - 1, tile);
    } else {
        themeImageViewArr_.push_back(tile);
    }
    // The tile is laid out first, then its picture becomes the theme, and the marks come last
    // because they depend on the path just stored.
    addToShowImageViewsAnimation(true);
    setDefaultBackgroundImageWithPathAnimation(*path, true);
    defaultImageHiddenDeleteButton();
}

void CThemeSettingViewController::ThemeImageNeedRemove(CThemeImageView& tile) {
    // Holds the tile while it is taken off the strip and out of the array, either of which could
    // drop the last reference while it is still in use. The same pointer finds the entry to erase.
    auto keep = std::static_pointer_cast<CThemeImageView>(tile.shared_from_this());
    tile.removeFromSuperview();
    std::error_code error;
    if (platform::ContainerRoot::removeItem(tile.imageFullPath(), &error)) {
        std::erase(themeImageViewArr_, keep);
    } else {
        // The picture is still there, and so is its tile.
        platform::UILog::warn("cannot delete the theme picture " + tile.imageFullPath() + ": " + error.message());
    }
    // Closes the gap after a deletion and brings back the add tile if the full strip had none.
    // After a failed deletion the tile is still in the array without a superview, so this call
    // puts it back on the strip.
    addToShowImageViewsAnimation(true);
}

bool CThemeSettingViewController::popoverControllerShouldDismissPopover(platform::UIPopoverController&) {
    // A tap outside must not close the popover while a picture is being saved; selectedImage
    // closes it itself.
    return !(loadIndicatorView_ && loadIndicatorView_->isAnimating());
}

void CThemeSettingViewController::popoverControllerDidDismissPopover(platform::UIPopoverController&) {
    photoPopController_.reset();
}

// The interface file.

namespace {
// The picker's root view: as large as the screen, but a touch that lands on
// no part of the panel goes on to the screens beneath.
class PassThroughView : public platform::UIView {
public:
    using UIView::UIView;
    std::shared_ptr<platform::UIView> hitTest(platform::Point point) override {
        auto hit = UIView::hitTest(point);
        // A hit on the root itself means that no subview took the touch, so null is returned and
        // the search goes on below. Hits on the panel or its controls pass through unchanged.
        return hit.get() == this ? nullptr : hit;
    }
};
}  // namespace

// Registers the builder that makes the picker's view tree in code under the interface file's name.
// It must have run before a controller loads its view by that name.
void registerThemeSettingInterfaceFile() {
    platform::InterfaceFile::registerBuilder(
        "CThemeSettingViewController-iPad",
        [](platform::InterfaceFileContents&, const platform::InterfaceFileOwner& owner) {
            auto* picker = owner.as<CThemeSettingViewController>();
            // The builder serves one class only; for any other owner it leaves everything unset.
            if (!picker) return;
            const auto& device = platform::Device::currentDevice();
            const double width = device.screenWidth();
            auto root = std::make_shared<PassThroughView>(Rect(0, 0, width, device.screenHeight()));
            // Chosen so that the panel, once shown, reaches from kPanelShownY down to 768.
            const double panelHeight = 768.0 - CThemeSettingViewController::kPanelShownY;
            // Starts at the hidden position, the same value that viewDidAppear compares with
            // exactly.
            auto panel = std::make_shared<platform::UIView>(
                Rect(0, CThemeSettingViewController::kPanelHiddenY, width, panelHeight));
            panel->setBackgroundColor(Color::white(0.1, 0.85));
            panel->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth);
            // Placed 10 from the right edge: at a width of 1024 the button runs from 970 to 1014.
            // The flexible left margin keeps that distance when the width changes.
            auto hide = std::make_shared<platform::UIButton>(Rect(width - 54, 10, 44, 44));
            hide->setImageForState(UIImage::imageNamed("theme_hide"), platform::UIControlStateNormal);
            hide->setAutoresizingMask(platform::UIViewAutoresizingFlexibleLeftMargin);
            hide->addTarget(std::static_pointer_cast<CThemeSettingViewController>(picker->shared_from_this()),
                            &CThemeSettingViewController::hiddenBtnClicked, platform::UIControlEventTouchUpInside);
            auto strip = std::make_shared<platform::UIScrollView>(Rect(0, 80, width, CThemeImageView::kHeight));
            strip->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth);
            panel->addSubview(hide);
            panel->addSubview(strip);
            root->addSubview(panel);
            // Hands over the panel and the strip, which the controller's methods later fetch
            // through contentView and contentScrollView; without the strip no tile would be shown.
            picker->setContentView(panel);
            picker->setContentScrollView(strip);
            picker->setView(root);
        });
}
