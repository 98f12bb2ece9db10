#include "local/CGReaderViewController.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/ui/Font.h"
#include "core/CFileUtils.h"
#include "platform/imaging/PdfHelperClient.h"
#include "platform/services/Bundle.h"
#include "platform/services/Container.h"
#include "platform/services/InstanceOwner.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/RunLoop.h"
#include "platform/services/TextUtils.h"
#include "platform/services/WorkerThread.h"
#include "platform/ui/QLPreviewController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "shell/CAlertViewManager.h"

using namespace platform;

namespace {

// Extensions per type, in lower case.
constexpr std::array kDocumentExtensions{
    "dot", "doc",   "docx",  "docm", "xls",  "xlsx", "ppt", "pptx", "pptm",    "pps",  "key", "keynote", "numbers", "pages", "nmbtemplate",
    "apxl", "wps",  "mm",    "c",    "h",    "m",    "cpp", "php",  "java",    "class", "csh", "php",    "sh",      "me",    "man",
    "out", "rtf",   "text",  "txt",  "323",  "bas",  "css", "htc",  "htt",     "js",   "json", "rtx",    "csv"};
constexpr std::array kWebExtensions{"html", "mhtml", "mht", "htm", "xml"};
constexpr std::array kVideoExtensions{"3gp", "mov", "m4v", "mp4"};
constexpr std::array kAudioExtensions{"mp3", "m4a", "caf", "aiff", "aif", "aifc", "wav"};
constexpr std::array kPictureExtensions{"bmp", "png", "jpg", "jpeg", "tiff", "tif", "gif", "ico", "heic", "webp"};
constexpr std::array kOtherDocumentExtensions{
    "zip",  "z",      "xwd",  "xpm",  "xlw",  "xlt",     "xlm",     "xlc",  "xla",     "xbm",  "xaf",   "wrz",   "wri",
    "wmf",  "wks",    "wdb",  "wcm",  "vrml", "vcf",     "ustar",   "uls",  "tsv",     "trm",  "tr",    "tgz",   "xlw",
    "texinfo", "texi", "tex", "tcl",  "tar",  "t",       "swf",     "sv4crc", "sv4cpio", "svg", "stm",   "stl",   "sst",
    "src",  "spl",    "spc",  "snd",  "sit",  "shar",    "setreg",  "setpay", "sct",   "scd",  "roff",  "rmi",   "rgb",
    "ras",  "ram",    "ra",   "qt",   "ps",   "prf",     "vppm",    "pot",  "pnm",     "pmw",  "pmr",   "pml",   "pmc",
    "pma",  "pko",    "pgm",  "pfx",  "pbm",  "p7s",     "p7r",     "p7m",  "p7c",     "p7b",  "p12",   "p10",   "oda",
    "nws",  "mvb",    "ms",   "mpv2", "mpp",  "mpg",     "mpe",     "mpa",  "mp2",     "mny",  "mid",   "mdb",   "m3u",
    "odt"};

template <size_t N>
bool listHolds(const std::array<const char*, N>& list, const std::string& extension) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return extension == e; });
}

bool isPreviewType(int32_t type) {
    return type == CGReaderViewController::kTypeDocument || type == CGReaderViewController::kTypePreparedPicture ||
           type == CGReaderViewController::kTypeOtherDocument;
}
bool isDocumentType(int32_t type) {
    return type == CGReaderViewController::kTypeWeb || type == CGReaderViewController::kTypeText;
}
bool isMediaType(int32_t type) {
    return type == CGReaderViewController::kTypeVideo || type == CGReaderViewController::kTypeAudio;
}
}  // namespace

// ---- makers ----

void CGReaderViewController::setMakers(Makers makers) { *InstanceOwner::shared<Makers>() = std::move(makers); }

CGReaderViewController::Makers CGReaderViewController::makers() {
    auto installed = InstanceOwner::installed<Makers>();
    return installed ? *installed : Makers{};
}

// ---- classification ----

bool CGReaderViewController::fileIsMatchReaderType(const std::string& path, int32_t type) {
    const std::string extension = TextUtils::asciiLowercase(TextUtils::pathExtension(path));
    switch (type) {
    case kTypePDF: return extension == "pdf";
    case kTypeEPUB:
    case kTypeText: return false;
    case kTypeDocument: return listHolds(kDocumentExtensions, extension) && QLPreviewController::canPreviewItem(path);
    case kTypePreparedPicture:
    case kTypePicture: return listHolds(kPictureExtensions, extension) && QLPreviewController::canPreviewItem(path);
    case kTypeOtherDocument:
        return listHolds(kOtherDocumentExtensions, extension) && QLPreviewController::canPreviewItem(path);
    case kTypeWeb: return listHolds(kWebExtensions, extension);
    case kTypeVideo: return listHolds(kVideoExtensions, extension);
    case kTypeAudio: return listHolds(kAudioExtensions, extension);
    default: return false;
    }
}

int32_t CGReaderViewController::readerFileTypeForFile(const std::string& path) {
    if (PdfHelperClient::looksLikePdf(path)) return kTypePDF;
    for (int32_t type : {kTypeEPUB, kTypeDocument, kTypeText, kTypeWeb, kTypeVideo, kTypeAudio, kTypePicture,
                         kTypePreparedPicture, kTypeOtherDocument}) {
        if (fileIsMatchReaderType(path, type)) return type;
    }
    return kTypeUnknown;
}

// ---- creation and fields ----

std::shared_ptr<CGReaderViewController> CGReaderViewController::initReaderWithFilesCurrentIndexFileType(
    const std::vector<std::string>& paths, int64_t index, int32_t type) {
    auto hub = std::make_shared<CGReaderViewController>();
    hub->initWithFilesCurrentIndexFileType(paths, index, type);
    return hub;
}

void CGReaderViewController::initWithFilesCurrentIndexFileType(const std::vector<std::string>& paths, int64_t index,
                                                               int32_t type) {
    // The neighbours paged to are only files that stay inside the container;
    // the file asked for stays, so that it is refused with an alert.
    const int64_t asked = index >= 0 && index < static_cast<int64_t>(paths.size()) ? index : 0;
    filePathArr_.clear();
    curIndex_ = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const bool current = static_cast<int64_t>(i) == asked;
        if (!current && Container::isLinkLeadingOutside(paths[i])) continue;
        if (current) curIndex_ = static_cast<int64_t>(filePathArr_.size());
        filePathArr_.push_back(paths[i]);
    }
    fileType_ = type;
}

std::shared_ptr<CGReaderViewController> CGReaderViewController::initReaderWithFileFileType(const std::string& path,
                                                                                         int32_t type) {
    return initReaderWithFilesCurrentIndexFileType({path}, 0, type);
}

CGReaderViewController::~CGReaderViewController() {
    if (refreshTimer_) refreshTimer_->invalidate();
    releaseChild();
    if (observingBackground_) NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<CGReaderViewController> CGReaderViewController::self() {
    return std::static_pointer_cast<CGReaderViewController>(shared_from_this());
}

std::string CGReaderViewController::localized(const std::string& key) {
    return Bundle::mainBundle().localizedString(key, "InfoPlist");
}

void CGReaderViewController::setCurIndex(int64_t index) {
    curIndex_ = index;
    setTitle(TextUtils::lastPathComponent(currentFile()));
}

std::string CGReaderViewController::currentFile() const {
    if (curIndex_ < 0 || curIndex_ >= static_cast<int64_t>(filePathArr_.size())) return std::string();
    return filePathArr_[static_cast<size_t>(curIndex_)];
}

bool CGReaderViewController::canDoPrint() const {
    return fileType_ == kTypePDF || fileType_ == kTypeDocument || fileType_ == kTypeWeb || fileType_ == kTypePicture ||
           fileType_ == kTypeOtherDocument;
}

// ---- the child ----

void CGReaderViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setTitle(TextUtils::lastPathComponent(currentFile()));
    filePassword_.reset();
    if (CFileUtils::refuseLinkLeadingOutside(currentFile())) {
        refusedFile_ = true;
        return;
    }
    // The file's opening made to see whether it is locked is the one the
    // reader then shows (PdfHelperClient::shared): it is opened once.
    std::shared_ptr<PdfHelperClient> opening;
    if (fileType_ == kTypePDF) opening = PdfHelperClient::shared(currentFile(), std::nullopt);
    if (fileType_ == kTypePDF && didAlsoNeedPassword(std::nullopt)) {
        // Locked: no child, bar buttons or observer until a password opens it.
        inputPassword();
        return;
    }
    buildChild();
    finishSetUp();
}

void CGReaderViewController::buildChild() {
    const Makers made = makers();
    const Hub hub = self();
    switch (fileType_) {
    case kTypePDF:
        // A child controller, so that its appearance calls run (they save
        // the page and empty the thumbnail cache when it goes away).
        if (made.pdf) child_ = made.pdf(hub, currentFile(), filePassword_);
        addChildView(true);
        break;
    case kTypeDocument:
    case kTypeOtherDocument:
    case kTypePreparedPicture:
        if (made.preview) child_ = made.preview(hub, filePathArr_, curIndex_);
        addChildView(true);
        break;
    case kTypeWeb:
    case kTypeText:
        if (made.document) child_ = made.document(hub, filePathArr_, curIndex_);
        addChildView(false);
        break;
    case kTypeVideo:
    case kTypeAudio:
        if (made.media) child_ = made.media(hub, currentFile(), fileType_ == kTypeVideo);
        addChildView(false);
        break;
    case kTypePicture:
        if (made.image) child_ = made.image(hub, filePathArr_, curIndex_);
        addChildView(false);
        if (child_) child_->viewController()->view()->setFrame(view()->bounds());
        break;
    default: break;
    }
}

void CGReaderViewController::finishSetUp() {
    refreshNavBarItem();
    refreshToolBarItems();
    if (!observingBackground_) {
        observingBackground_ = true;
        std::weak_ptr<CGReaderViewController> weak = self();
        NotificationCenter::defaultCenter().addObserver(
            weak, UIApplication::kDidEnterBackgroundNotification, [weak](const Notification&) {
                if (auto s = weak.lock()) s->appDidEnterBackgroud();
            });
    }
}

void CGReaderViewController::addChildView(bool asChildController) {
    if (!child_) return;
    auto controller = child_->viewController();
    if (!controller) return;
    if (asChildController) {
        controller->view()->setFrame(childFrame());
        addChildViewController(controller);
        view()->insertSubviewAtIndex(controller->view(), 0);
        controller->didMoveToParentViewController(this);
    } else {
        view()->addSubview(controller->view());
    }
}

Rect CGReaderViewController::childFrame() {
    const Rect bounds = view()->bounds();
    return Rect{0, 0, bounds.width(), bounds.height() - (iAdBarHeight() + toolBarHeight())};
}

void CGReaderViewController::releaseChild() {
    if (!child_) return;
    if (isDocumentType(fileType_)) child_->unloadDoc();
    if (isMediaType(fileType_)) child_->stop();
    if (fileType_ == kTypePreparedPicture) child_->removeAllTempPreviewItems();
    child_.reset();
}

void CGReaderViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    if (!child_) return;
    if (auto controller = child_->viewController()) controller->view()->setFrame(childFrame());
}

void CGReaderViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (!child_) return;
    if (isPreviewType(fileType_)) {
        if (refreshTimer_) refreshTimer_->invalidate();
        std::weak_ptr<CGReaderViewController> weak = self();
        refreshTimer_ = Timer::scheduledTimer(0.5, true, [weak](Timer&) {
            if (auto s = weak.lock()) s->refreshCurrentPreviewItem();
        });
    } else if (isDocumentType(fileType_)) {
        child_->reloadDoc();
    } else if (isMediaType(fileType_)) {
        child_->addViewGesture();
    }
}

void CGReaderViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    if (child_ && isMediaType(fileType_)) child_->pause();
    if (child_ && fileType_ == kTypePreparedPicture) {
        child_->cancelAllPrepare();
        child_->removeAllTempPreviewItems();
    }
    if (isPreviewType(fileType_)) stopRefreshTimer();
}

void CGReaderViewController::stopRefreshTimer() {
    if (!refreshTimer_) return;
    refreshTimer_->invalidate();
    refreshTimer_.reset();
}

void CGReaderViewController::appDidEnterBackgroud() {
    if (child_ && isMediaType(fileType_)) child_->pause();
}

// ---- bar buttons and taps ----

void CGReaderViewController::refreshNavBarItem() {
    auto makeButton = [this](const std::string& title, std::function<void()> action) {
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(Rect{0, 0, 52, 32});
        button->setTitleForState(title, UIControlStateNormal);
        button->titleLabel()->setFont(Font::boldSystemFontOfSize(13.0));
        button->addAction([action = std::move(action)](UIControl&) { action(); }, UIControlEventTouchUpInside, this);
        return UIBarButtonItem::itemWithCustomView(button);
    };
    std::weak_ptr<CGReaderViewController> weak = self();
    switch (fileType_) {
    case kTypeDocument:
    case kTypeWeb:
    case kTypeText:
    case kTypePreparedPicture:
    case kTypePicture:
    case kTypeOtherDocument:
        navigationItem()->setRightBarButtonItems({makeButton("next",
                                                             [weak] {
                                                                 if (auto s = weak.lock()) s->next();
                                                             }),
                                                  makeButton("previous", [weak] {
                                                      if (auto s = weak.lock()) s->previous();
                                                  })});
        break;
    case kTypePDF:
        navigationItem()->setRightBarButtonItem(makeButton("Thumbs", [weak] {
            if (auto s = weak.lock()) s->pdfThumb();
        }));
        break;
    default: break;
    }
}

void CGReaderViewController::readerViewSingleTaped() {
    auto nav = navigationController();
    if (!nav) return;
    nav->setNavigationBarHidden(!nav->isNavigationBarHidden(), true);
}

void CGReaderViewController::pdfThumb() {
    if (child_ && fileType_ == kTypePDF) child_->pdfThumb();
}

// ---- paging ----

void CGReaderViewController::refreshCurrentPreviewItem() {
    if (!child_) return;
    std::optional<std::string> shown;
    if (isDocumentType(fileType_) || isPreviewType(fileType_) || fileType_ == kTypePicture) shown = child_->currentFile();
    if (!shown) return;
    auto it = std::find(filePathArr_.begin(), filePathArr_.end(), *shown);
    if (it == filePathArr_.end()) return;
    const int64_t index = it - filePathArr_.begin();
    if (index != curIndex_) setCurIndex(index);
}

bool CGReaderViewController::moveChild(const std::function<bool(CReaderChild&)>& move) {
    if (!child_) return false;
    switch (fileType_) {
    case kTypePreparedPicture:
        // The prepared copy may take a while: the overlay until it shows.
        showLoadingOnViewControlView(child_->viewController()->view(),
                                     navigationController() ? navigationController()->view() : nullptr);
        break;
    case kTypeWeb:
    case kTypeText:
    case kTypeDocument:
    case kTypeOtherDocument:
    case kTypePicture: break;
    default: return false;
    }
    if (move(*child_)) {
        refreshCurrentPreviewItem();
        return true;
    }
    if (!isDocumentType(fileType_)) stopShowLoading();
    return false;
}

bool CGReaderViewController::next() {
    return moveChild([](CReaderChild& child) { return child.next(); });
}

bool CGReaderViewController::previous() {
    return moveChild([](CReaderChild& child) { return child.previous(); });
}

bool CGReaderViewController::skipToFile(const std::string& path) {
    return moveChild([&path](CReaderChild& child) { return child.skipToFile(path); });
}

void CGReaderViewController::PreviewItemChanged() {
    if (isShowingLoading()) stopShowLoading();
    refreshCurrentPreviewItem();
}

// ---- media ----

void CGReaderViewController::playAudioOrVideo() {
    if (child_ && isMediaType(fileType_)) child_->play();
}

void CGReaderViewController::pauseAudioOrVideo() {
    if (child_ && isMediaType(fileType_)) child_->pause();
}

bool CGReaderViewController::isPlayingAudioOrVideo() const {
    return child_ && isMediaType(fileType_) && child_->isPlaying();
}

void CGReaderViewController::playerPlaybackEndPlayAndNextDurationIndex(int64_t step) {
    stoppedPlayAudioOrVideo();
    if (step == 0 || !child_) return;
    const int64_t index = curIndex_ + step;
    if (index < 0 || index >= static_cast<int64_t>(filePathArr_.size())) {
        child_->stop();
        return;
    }
    setCurIndex(index);
    child_->setURL(currentFile());
    child_->play();
    refreshCurrentPreviewItem();
}

void CGReaderViewController::playerPlaybackLoadFailed() {
    if (child_ && isMediaType(fileType_)) child_->stop();
}

void CGReaderViewController::playerPlaybackEndScrubing() {
    if (child_ && !child_->isPlaying()) startedPlayAudioOrVideo();
}

// ---- unknown files as text ----

bool CGReaderViewController::readUnknownFileAsText() {
    if (fileType_ != kTypeUnknown) return false;
    fileType_ = kTypeText;
    const Makers made = makers();
    if (made.textDocument) child_ = made.textDocument(self(), currentFile());
    if (!child_) return false;
    auto controller = child_->viewController();
    if (controller) {
        controller->view()->setFrame(childFrame());
        view()->insertSubviewAtIndex(controller->view(), 0);
    }
    return !child_->hasError();
}

void CGReaderViewController::alertViewClickedButtonAtIndex(UIAlertView& alert, int64_t index) {
    if (alert.tag() == kUnknownFileAlertTag && index == 1) readUnknownFileAsText();
    if (alert.tag() != kPasswordAlertTag || index != 1 || fileType_ != kTypePDF) return;
    auto field = alert.textFieldAtIndex(0);
    const std::string password = field ? field->text() : std::string();
    // A wrong password asks again; Cancel leaves the hub empty.
    if (didAlsoNeedPassword(password)) {
        std::weak_ptr<CGReaderViewController> weak = self();
        RunLoop::main().post([weak] {
            if (auto s = weak.lock()) s->inputPassword();
        });
        return;
    }
    retryWithPassword(TextUtils::utf8Prefix(password, kMaxPasswordBytes));
}

// ---- encrypted PDF ----

bool CGReaderViewController::didAlsoNeedPassword(const std::optional<std::string>& password) const {
    if (fileType_ != kTypePDF) return false;
    // The empty password first (a file encrypted only against changes).
    PdfHelperClient::OpenStatus status = PdfHelperClient::OpenStatus::Unreadable;
    auto file = PdfHelperClient::shared(currentFile(), std::nullopt, &status);
    if (!file || status != PdfHelperClient::OpenStatus::Locked) return false;
    if (!password) return true;
    // A password is tried on an opening of its own: the shared one stays locked.
    auto trial = PdfHelperClient::open(currentFile(), std::nullopt);
    return !trial || !trial->unlock(TextUtils::utf8Prefix(*password, kMaxPasswordBytes));
}

void CGReaderViewController::inputPassword() {
    auto alert = std::make_shared<UIAlertView>(localized("PDF_Password_Title_Key"), localized("PDF_Password_Message_Key"),
                                               std::weak_ptr<UIAlertViewDelegate>(self()),
                                               localized("Alert_Button_Cancel_Key"),
                                               std::vector<std::string>{localized("Alert_Button_OK_Key")});
    alert->setAlertViewStyle(UIAlertViewStyle::SecureTextInput);
    alert->setTag(kPasswordAlertTag);
    CAlertViewManager::sharedInstance()->registration(alert);
}

void CGReaderViewController::retryWithPassword(const std::string& password) {
    filePassword_ = password;
    if (fileType_ != kTypePDF) return;
    const Makers made = makers();
    releaseChild();
    if (made.pdf) child_ = made.pdf(self(), currentFile(), filePassword_);
    addChildView(true);
    finishSetUp();
}

// ---- prepared pictures ----

void CGReaderViewController::preLoadDataWithCompleteBlock(std::function<void()> block) {
    // The preparation of the copies belongs to the preview pager; here the
    // completion reaches the main thread from a thread of its own.
    WorkerThread::detachNewThread("reader preload", [block = std::move(block)]() mutable {
        RunLoop::main().post(std::move(block));
    });
}

// ---- loading overlay ----

void CGReaderViewController::showLoadingOnViewControlView(const std::shared_ptr<UIView>& target,
                                                          const std::shared_ptr<UIView>& controlView) {
    if (isShowingLoading() || !target) return;
    constexpr uint64_t kFlexible = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    if (controlView) {
        transparentView_ = std::make_shared<UIView>(controlView->bounds());
        transparentView_->setBackgroundColor(Color::clearColor());
        transparentView_->setAutoresizingMask(kFlexible);
        controlView->addSubview(transparentView_);
    }
    laodingView_ = std::make_shared<UIView>(target->bounds());
    laodingView_->setBackgroundColor(Color::blackColor());
    laodingView_->setAutoresizingMask(kFlexible);
    target->addSubview(laodingView_);
    loadIndicatorView_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    loadIndicatorView_->setAutoresizingMask(kFlexible);
    loadIndicatorView_->setCenter(Point{laodingView_->bounds().midX(), laodingView_->bounds().midY()});
    laodingView_->addSubview(loadIndicatorView_);
    loadIndicatorView_->startAnimating();
}

void CGReaderViewController::stopShowLoading() {
    if (!loadIndicatorView_) return;
    loadIndicatorView_->stopAnimating();
    loadIndicatorView_->removeFromSuperview();
    if (laodingView_) laodingView_->removeFromSuperview();
    if (transparentView_) transparentView_->removeFromSuperview();
    loadIndicatorView_.reset();
    laodingView_.reset();
    transparentView_.reset();
}
