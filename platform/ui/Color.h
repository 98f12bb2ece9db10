/*
 * A plain colour value with constexpr makers for common colours. Nothing clamps the components,
 * and a default-made Color has alpha 0, so it equals clearColor().
 */
#pragma once

namespace platform {

// An RGBA colour with components from 0 to 1.
struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;

    static constexpr Color rgba(double r, double g, double b, double a = 1.0) { return Color{r, g, b, a}; }
    // One value fills all three channels: white(0.5) equals grayColor().
    static constexpr Color white(double w, double a = 1.0) { return Color{w, w, w, a}; }
    static constexpr Color whiteColor() { return Color{1, 1, 1, 1}; }
    static constexpr Color blackColor() { return Color{0, 0, 0, 1}; }
    static constexpr Color clearColor() { return Color{0, 0, 0, 0}; }
    static constexpr Color grayColor() { return Color{0.5, 0.5, 0.5, 1}; }
    static constexpr Color redColor() { return Color{1, 0, 0, 1}; }
    // The background of grouped tables (settings-style screens).
    static constexpr Color groupTableViewBackgroundColor() { return Color{0.937, 0.937, 0.957, 1}; }

    bool isOpaque() const { return alpha >= 1.0; }
    // Compares all four components exactly, without tolerance, so colours reached by different
    // arithmetic may differ.
    bool operator==(const Color&) const = default;
};

}  // namespace platform
