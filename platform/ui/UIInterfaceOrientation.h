/*
 * Numbers the interface orientations and gives each known one its own bit, so that a set of
 * supported orientations fits one integer and can be tested with a bitwise and.
 */
#pragma once
#include <cstdint>

namespace platform {

// Interface orientations and the masks of the orientations a screen or the
// application supports (a mask has the bit 1 << orientation).
enum class UIInterfaceOrientation : int64_t {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

inline constexpr uint64_t UIInterfaceOrientationMaskPortrait = 1 << 1;
inline constexpr uint64_t UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2;
inline constexpr uint64_t UIInterfaceOrientationMaskLandscapeRight = 1 << 3;
inline constexpr uint64_t UIInterfaceOrientationMaskLandscapeLeft = 1 << 4;
inline constexpr uint64_t UIInterfaceOrientationMaskLandscape =
    UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight;
inline constexpr uint64_t UIInterfaceOrientationMaskAll =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown |
    UIInterfaceOrientationMaskLandscape;
// All is 2 + 4 + 8 + 16 = 30; clearing the upside-down bit, 4, leaves 26.
inline constexpr uint64_t UIInterfaceOrientationMaskAllButUpsideDown =
    UIInterfaceOrientationMaskAll & ~UIInterfaceOrientationMaskPortraitUpsideDown;

// Unknown gives 0, not bit 0, so it matches no mask. LandscapeRight, 3, gives 1 << 3 = 8.
inline constexpr uint64_t maskOfOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Unknown ? 0 : uint64_t(1) << static_cast<int64_t>(orientation);
}

}  // namespace platform
