#pragma once
#include <cstdint>

namespace platform {

// A media time: value / timescale seconds, with flags that mark it valid,
// infinite or indefinite. A time that is not valid stands for "no time".
struct CMTime {
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    static constexpr uint32_t kValid = 1u << 0;
    static constexpr uint32_t kHasBeenRounded = 1u << 1;
    static constexpr uint32_t kPositiveInfinity = 1u << 2;
    static constexpr uint32_t kNegativeInfinity = 1u << 3;
    static constexpr uint32_t kIndefinite = 1u << 4;

    bool isValid() const { return (flags & kValid) != 0; }
    // Valid and neither infinite nor indefinite.
    bool isNumeric() const {
        return isValid() && (flags & (kPositiveInfinity | kNegativeInfinity | kIndefinite)) == 0;
    }
    bool isIndefinite() const { return isValid() && (flags & kIndefinite) != 0; }
};

inline constexpr CMTime kCMTimeInvalid{};
inline constexpr CMTime kCMTimeZero{0, 1, CMTime::kValid, 0};
inline constexpr CMTime kCMTimeIndefinite{0, 0, CMTime::kValid | CMTime::kIndefinite, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, CMTime::kValid | CMTime::kPositiveInfinity, 0};

// A time of value / timescale seconds; invalid for a timescale that is not
// positive.
CMTime CMTimeMake(int64_t value, int32_t timescale);
// The seconds rounded to the timescale. A number that is not a number, or a
// timescale that is not positive, gives the invalid time; an infinite number,
// or one whose value would not fit in 64 bits, the infinite time of its sign.
CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale);
// The seconds of a time: not a number for an invalid or indefinite time,
// plus or minus infinity for the infinite ones.
double CMTimeGetSeconds(const CMTime& time);

}  // namespace platform
