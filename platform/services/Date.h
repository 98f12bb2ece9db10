#pragma once
#include <chrono>
#include <compare>

namespace platform {

// A point in time, held as seconds since 1970-01-01 00:00:00 UTC.
// Keyed archives store dates as seconds since 2001-01-01 00:00:00 UTC (the
// reference date); the conversion is here so every reader agrees.
class Date {
public:
    static constexpr double kReferenceDateOffset = 978307200.0;  // 2001-01-01 in Unix seconds

    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    static Date now() {
        using namespace std::chrono;
        return Date(duration<double>(system_clock::now().time_since_epoch()).count());
    }
    static constexpr Date fromReferenceInterval(double secondsSince2001) {
        return Date(secondsSince2001 + kReferenceDateOffset);
    }

    constexpr double timeIntervalSince1970() const { return seconds_; }
    constexpr double timeIntervalSinceReferenceDate() const { return seconds_ - kReferenceDateOffset; }
    constexpr double timeIntervalSince(const Date& other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0.0;
};

}  // namespace platform
