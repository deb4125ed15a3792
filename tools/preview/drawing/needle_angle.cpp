/*
 * Finds a needle's turn in two steps: ScaleDirection reads the target direction off the
 * calibration table, and NeedleTurn subtracts the bitmap's own direction from it.
 */
#include "tools/preview/drawing/needle_angle.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace gauge_preview {

namespace {

double Direction(PixelPos from, PixelPos to) {
    // Subtracting as doubles keeps far-apart points from overflowing.
    return std::atan2(static_cast<double>(to.y) - static_cast<double>(from.y), static_cast<double>(to.x) - static_cast<double>(from.x));
}

// The turn from one direction to another the short way round, in (-pi, pi].
double ShortTurn(double from, double to) {
    // remainder gives a result in [-pi, pi]; moving -pi to pi leaves one answer for a half turn.
    // From 170° to -170° it gives +20°, not -340°.
    double turn = std::remainder(to - from, 2 * std::numbers::pi);
    if (turn <= -std::numbers::pi) turn += 2 * std::numbers::pi;
    return turn;
}

}  // namespace

double ScaleDirection(const gauge_host::ElementRecord& needle, double value) {
    const std::vector<ScalePoint>& points = needle.scale;
    const PixelPos pivot = needle.record.needle.header.position;
    // With no table the needle keeps its bitmap's own direction, so NeedleTurn is 0.
    if (points.empty()) return Direction(needle.record.needle.header.offset, needle.record.needle.needle_tip);
    if (!(value > points[0].value)) return Direction(pivot, points[0].point);
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (value > points[i].value) continue;
        const double from = Direction(pivot, points[i - 1].point);
        // The value exceeds point i-1 and does not exceed point i, so the divisor is positive;
        // with direction 0 at 0 and pi/2 at 100, a value of 25 points at pi/8.
        const double share = (value - points[i - 1].value) / (points[i].value - points[i - 1].value);
        return from + share * ShortTurn(from, Direction(pivot, points[i].point));
    }
    return Direction(pivot, points.back().point);
}

double NeedleTurn(const gauge_host::ElementRecord& needle, double value) {
    return ScaleDirection(needle, value) - Direction(needle.record.needle.header.offset, needle.record.needle.needle_tip);
}

}  // namespace gauge_preview
