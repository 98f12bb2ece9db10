#pragma once

namespace platform {

// A place on the earth, in degrees.
struct LocationCoordinate {
    double latitude = 0.0;
    double longitude = 0.0;
};

// A located position as the text helpers read it: its coordinate.
struct Location {
    LocationCoordinate coordinate;
};

}  // namespace platform
