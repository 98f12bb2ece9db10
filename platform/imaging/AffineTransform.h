#pragma once
#include <cmath>

#include "platform/imaging/Geometry.h"

namespace platform {

// A 2-D affine transform of drawing space: x' = a x + c y + tx, y' = b x + d y + ty.
// translated(), rotated() and scaled() answer a transform that first applies
// the new step and then this one, so a chain written as
//     t.translated(w, h).rotated(pi)
// rotates a point first and then moves it, as the platform's drawing calls do.
struct AffineTransform {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;

    static AffineTransform identity() { return {}; }

    // This transform applied after `first`.
    AffineTransform after(const AffineTransform& first) const {
        return {a * first.a + c * first.b,
                b * first.a + d * first.b,
                a * first.c + c * first.d,
                b * first.c + d * first.d,
                a * first.tx + c * first.ty + tx,
                b * first.tx + d * first.ty + ty};
    }
    AffineTransform translated(double x, double y) const { return after({1, 0, 0, 1, x, y}); }
    // Positive angles turn counter-clockwise in drawing space (y up).
    AffineTransform rotated(double radians) const {
        const double cs = std::cos(radians), sn = std::sin(radians);
        return after({cs, sn, -sn, cs, 0, 0});
    }
    AffineTransform scaled(double sx, double sy) const { return after({sx, 0, 0, sy, 0, 0}); }

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    double determinant() const { return a * d - b * c; }
    // The inverse; the identity when the transform cannot be inverted.
    AffineTransform inverted() const {
        const double det = determinant();
        if (det == 0.0 || !std::isfinite(det)) return {};
        return {d / det, -b / det, -c / det, a / det,
                (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
};

}  // namespace platform
