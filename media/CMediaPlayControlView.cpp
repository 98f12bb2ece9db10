/*
 * Builds a media control bar in code and registers it under the interface file names for phone and
 * pad. Asking for a bar first makes sure both builders are registered, then loads the one for the
 * current device. A later call to setConfigure gives the bar the size and pictures of a numbered
 * layout. The outlets are weak: the bar owns its subviews, and the outlets only point at them.
 */
#include "media/CMediaPlayControlView.h"

#include <string>

#include "platform/imaging/UIImage.h"
#include "platform/services/Device.h"
#include "platform/services/MainThread.h"

using platform::Rect;

namespace {

// The file's bar: 301 x 91 on the phone, 615 x 91 on the pad; the slider
// above the three buttons.
void buildControlBar(platform::InterfaceFileContents& contents, double width) {
    auto bar = std::make_shared<CMediaPlayControlView>();
    bar->setFrame(Rect(0, 0, width, 91));
    auto background = std::make_shared<platform::UIImageView>(bar->bounds());
    background->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth | platform::UIViewAutoresizingFlexibleHeight);
    bar->addSubview(background);
    auto slider = std::make_shared<platform::UISlider>(Rect(20, 8, width - 40, 23));
    slider->setAutoresizingMask(platform::UIViewAutoresizingFlexibleWidth);
    bar->addSubview(slider);
    // The new button is added to the bar before the local pointers go away, since the weak outlets
    // would not keep it or its picture alive.
    auto button = [&](double x, std::weak_ptr<platform::UIButton>& out, std::weak_ptr<platform::UIImageView>& picture) {
        auto b = std::make_shared<platform::UIButton>(Rect(x, 40, 44, 44));
        auto image = std::make_shared<platform::UIImageView>(b->bounds());
        b->addSubview(image);
        bar->addSubview(b);
        out = b;
        picture = image;
    };
    // Centres the middle button and sets the others 80 points to either side. At width 301 the
    // middle is 150.5, so the buttons start at 48.5, 128.5 and 208.5, with 36 points between them.
    const double middle = width / 2;
    button(middle - 22 - 80, bar->preBtn, bar->preBtnImageView);
    button(middle - 22, bar->playBtn, bar->playBtnImageView);
    button(middle - 22 + 80, bar->nextBtn, bar->nextBtnImageView);
    bar->backgroundImageView = background;
    bar->controlSliderBar = slider;
    contents.addObject(std::static_pointer_cast<platform::UIView>(bar));
}

struct Layout {
    const char* background;
    double width, height;
};
// The position in this table is the layout number passed to setConfigure, so reordering entries
// changes what callers get.
constexpr Layout kLayouts[] = {
    {"media_play_control_bg_ipad_l_h", 615, 91},  {"media_play_control_bg_ipad_l_f", 981, 92},
    {"media_play_control_bg_ipad_l_p", 730, 91},  {"media_play_control_bg_iphone_p", 301, 91},
    {"media_play_control_bg_iphone_l", 458, 61},  {"media_play_control_bg_iphone5_l", 546, 61},
};

}  // namespace

void CMediaPlayControlView::registerInterfaceFiles() {
    using platform::InterfaceFile;
    // A name that already has a builder is left alone, so repeated calls are harmless and an
    // earlier registration wins.
    if (!InterfaceFile::isRegistered(kInterfaceFile))
        InterfaceFile::registerBuilder(kInterfaceFile, [](platform::InterfaceFileContents& contents,
                                                          const platform::InterfaceFileOwner&) {
            buildControlBar(contents, 301);
        });
    const std::string pad = std::string(kInterfaceFile) + "-iPad";
    if (!InterfaceFile::isRegistered(pad))
        InterfaceFile::registerBuilder(pad, [](platform::InterfaceFileContents& contents,
                                               const platform::InterfaceFileOwner&) { buildControlBar(contents, 615); });
}

std::shared_ptr<CMediaPlayControlView> CMediaPlayControlView::allocWithControlViewOwner(
    const platform::InterfaceFileOwner& owner) {
    registerInterfaceFiles();
    const bool pad = platform::Device::currentDevice().userInterfaceIdiom() == platform::DeviceIdiom::Pad;
    const std::string name = pad ? std::string(kInterfaceFile) + "-iPad" : std::string(kInterfaceFile);
    auto bar = platform::InterfaceFile::firstObjectOfClass<CMediaPlayControlView>(name, owner);
    // The plain bar has empty outlets, which is why setConfigure locks each one before using it.
    return bar ? bar : std::make_shared<CMediaPlayControlView>();
}

void CMediaPlayControlView::setConfigure(int64_t layout) {
    QUILL_MAIN_THREAD("CMediaPlayControlView");
    configure_ = layout;
    // A number outside the table is still recorded, but size and background stay as they were.
    if (layout >= 0 && layout < static_cast<int64_t>(std::size(kLayouts))) {
        const Layout& l = kLayouts[layout];
        const platform::Point centre = center();
        // With the centre at (240, 260), layout 4 (458 x 61) gets the origin (11, 229.5).
        setFrame(Rect(centre.x - l.width / 2, centre.y - l.height / 2, l.width, l.height));
        if (auto background = backgroundImageView.lock()) background->setImage(platform::UIImage::imageNamed(l.background));
    }
    if (auto pre = preBtnImageView.lock()) pre->setImage(platform::UIImage::imageNamed("media_play_control_pre_iphone_p"));
    if (auto next = nextBtnImageView.lock())
        next->setImage(platform::UIImage::imageNamed("media_play_control_next_iphone_p"));
}
