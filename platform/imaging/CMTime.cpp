/*
 * Builds media times from integers or seconds and turns them back into seconds. Inputs that give
 * no finite time become flagged values instead of errors, and the way back reads those flags
 * before it divides.
 */
#include "platform/imaging/CMTime.h"

#include <cmath>
#include <limits>

namespace platform {

CMTime CMTimeMake(int64_t value, int32_t timescale) {
    if (timescale <= 0) return kCMTimeInvalid;
    return CMTime{value, timescale, CMTime::kValid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale) {
    if (std::isnan(seconds) || timescale <= 0) return kCMTimeInvalid;
    CMTime infinite{0, 0, CMTime::kValid, 0};
    infinite.flags |= seconds > 0 ? CMTime::kPositiveInfinity : CMTime::kNegativeInfinity;
    if (std::isinf(seconds)) return infinite;
    const double scaled = std::round(seconds * timescale);
    // Doubles at or past 2^63 do not convert to a 64-bit integer.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(scaled < kLimit && scaled > -kLimit)) return infinite;
    CMTime time{static_cast<int64_t>(scaled), timescale, CMTime::kValid, 0};
    // With a timescale of 1, 1.5 seconds scale to 1.5 and round to 2, so the time is marked as
    // rounded; 2.0 seconds stay unmarked.
    if (scaled != seconds * timescale) time.flags |= CMTime::kHasBeenRounded;
    return time;
}

double CMTimeGetSeconds(const CMTime& time) {
    if (!time.isValid() || (time.flags & CMTime::kIndefinite)) return std::numeric_limits<double>::quiet_NaN();
    // The infinite constants have a timescale of 0, so their flags must be read before the
    // timescale check.
    if (time.flags & CMTime::kPositiveInfinity) return std::numeric_limits<double>::infinity();
    if (time.flags & CMTime::kNegativeInfinity) return -std::numeric_limits<double>::infinity();
    if (time.timescale <= 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(time.value) / time.timescale;
}

}  // namespace platform
