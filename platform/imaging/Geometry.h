/*
 * Holds points, sizes, rectangles and edge insets as plain doubles. A rectangle stores just its
 * origin and size and works out its far edges and centre on each call, so changing a field leaves
 * nothing stale. Nothing is normalised: a negative width puts maxX below minX.
 */
#pragma once
#include <algorithm>

namespace platform {

// Plain geometry values of the view layer, in points. Origins are at the top
// left; y grows downwards.
struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2.0; }
    double midY() const { return origin.y + size.height / 2.0; }
    bool isEmpty() const { return size.width <= 0.0 || size.height <= 0.0; }

    // The near edges are inside and the far ones outside, so a point on the border of two
    // adjoining rectangles belongs to one of them: Rect(0, 0, 10, 10) holds (0, 0) but not (10,
    // 0).
    bool containsPoint(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    // Here shared far edges count as inside, so a rectangle contains itself.
    bool containsRect(const Rect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    Rect offsetBy(double dx, double dy) const { return Rect(origin.x + dx, origin.y + dy, size.width, size.height); }

    bool operator==(const Rect&) const = default;
};

struct EdgeInsets {
    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    bool operator==(const EdgeInsets&) const = default;
};

}  // namespace platform
