#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/InterfaceFile.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UISlider.h"
#include "platform/ui/UIView.h"

// The media player's control bar from its interface file: previous,
// play/pause and next buttons, each over the image view that shows its
// picture, and the position slider.
class CMediaPlayControlView : public platform::UIView {
public:
    static constexpr const char* kInterfaceFile = "CMediaPlayControlView";

    // The bar of the device's interface file ("-iPad" on the pad), or a
    // plain bar when the file holds none.
    static std::shared_ptr<CMediaPlayControlView> allocWithControlViewOwner(const platform::InterfaceFileOwner& owner);
    static void registerInterfaceFiles();

    CMediaPlayControlView() = default;

    // Size (centre kept) and background of a layout, 0 to 5; the previous
    // and next pictures for any number.
    void setConfigure(int64_t layout);
    int64_t configure() const { return configure_; }

    // Outlets.
    std::weak_ptr<platform::UIImageView> backgroundImageView;
    std::weak_ptr<platform::UISlider> controlSliderBar;
    std::weak_ptr<platform::UIImageView> playBtnImageView;
    std::weak_ptr<platform::UIButton> playBtn;
    std::weak_ptr<platform::UIImageView> preBtnImageView;
    std::weak_ptr<platform::UIButton> preBtn;
    std::weak_ptr<platform::UIImageView> nextBtnImageView;
    std::weak_ptr<platform::UIButton> nextBtn;

private:
    int64_t configure_ = -1;
};
