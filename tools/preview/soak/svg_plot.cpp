/*
 * Builds a plot as one SVG string: the constructor fixes the title and widens both axes, each
 * drawing call appends its mark's markup to marks_ and its series to the legend, and Svg puts
 * title, axes, marks and legend together at the end. Values map to pixels through Scaled, linear
 * or by log10, and are clamped to the frame, so a value out of range lands on its edge. Marks are
 * drawn in the order added, later on top; the legend lists each style and text once, in first-use
 * order.
 */
#include "tools/preview/soak/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "host/core/text_format.h"

namespace gauge_preview {

namespace {

// The plot's size and the margins that hold the title and the legend (a line each), the tick
// labels and the axis labels.
constexpr double kWidth = 640, kHeight = 276;
// The frame inside the margins is 552 by 188 pixels: 640 less 72 and 16, 276 less 44 and 44; the
// title (y 18) and legend (y 26 to 36) sit above its top at 44.
constexpr double kLeft = 72, kRight = 16, kTop = 44, kBottom = 44;
constexpr double kFrameWidth = kWidth - kLeft - kRight, kFrameHeight = kHeight - kTop - kBottom;
constexpr double kTickLength = 5;

// A pixel coordinate to a tenth of a pixel: finer is invisible and only makes the page longer.
std::string Pixel(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// 0 at low, 1 at high; a log axis first raises values below low to low, since log10 of 0 or less
// is not finite. With low 1e-6 and high 1e-2, 1e-4 scales to 0.5.
double Scaled(const PlotAxis& axis, double value) {
    if (!axis.logarithmic) return (value - axis.low) / (axis.high - axis.low);
    return (std::log10(std::max(value, axis.low)) - std::log10(axis.low)) / (std::log10(axis.high) - std::log10(axis.low));
}

// Ticks at round values: every power of ten on a logarithmic axis; on a linear one about five,
// a step of 1, 2 or 5 times a power of ten.
std::vector<double> Ticks(const PlotAxis& axis) {
    std::vector<double> ticks;
    if (axis.logarithmic) {
        // The 1e-9 slack keeps a bound that is a power of ten but computed as slightly under or
        // over it on its own decade.
        for (int decade = static_cast<int>(std::ceil(std::log10(axis.low) - 1e-9));
             decade <= static_cast<int>(std::floor(std::log10(axis.high) + 1e-9)); ++decade)
            ticks.push_back(std::pow(10.0, decade));
        return ticks;
    }
    // Aims at five steps, then takes the first of 1, 2 or 5 times the power of ten that reaches
    // it: 0 to 90 gives rough 18, power 10, step 20, ticks 0, 20, 40, 60, 80.
    const double rough = (axis.high - axis.low) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // When rough is above five times the power, none of the three reaches it and ten times the
    // power is the step.
    double step = power * 10;
    for (double multiple : {1.0, 2.0, 5.0})
        if (power * multiple >= rough) {
            step = power * multiple;
            break;
        }
    // Repeated adding can leave a tick a hair off zero; it is set to exactly 0 so its label does
    // not read as a tiny negative number.
    for (double tick = std::ceil(axis.low / step - 1e-9) * step; tick <= axis.high + step * 1e-9; tick += step)
        ticks.push_back(std::abs(tick) < step * 1e-9 ? 0 : tick);
    return ticks;
}

// An axis whose range is empty or upside down shows a range around its one value instead.
PlotAxis Widened(PlotAxis axis) {
    if (axis.logarithmic) {
        // The negated tests also catch NaN. A log axis without a low above 0 gets 1e-9, and one
        // without a high above low gets one decade. A linear axis with one value shows half its
        // size either side: 4 becomes 2 to 6, 0 becomes 0 to 1.
        if (!(axis.low > 0)) axis.low = 1e-9;
        if (!(axis.high > axis.low)) axis.high = axis.low * 10;
    } else if (!(axis.high > axis.low)) {
        const double middle = axis.low;
        axis.low = middle == 0 ? 0 : middle - std::abs(middle) / 2;
        axis.high = middle == 0 ? 1 : middle + std::abs(middle) / 2;
    }
    return axis;
}

}  // namespace

// Widened once here, so every mapping and tick after it can divide by the range.
SvgPlot::SvgPlot(std::string title, PlotAxis x, PlotAxis y)
    : title_(std::move(title)), x_(Widened(std::move(x))), y_(Widened(std::move(y))) {}

double SvgPlot::PixelX(double x) const { return kLeft + std::clamp(Scaled(x_, x), 0.0, 1.0) * kFrameWidth; }

double SvgPlot::PixelY(double y) const { return kTop + (1 - std::clamp(Scaled(y_, y), 0.0, 1.0)) * kFrameHeight; }

void SvgPlot::Legend(const PlotSeries& series) {
    // A series listed with the same style and text is not listed again; one with an empty legend
    // is drawn but never listed.
    const bool listed = std::any_of(legend_.begin(), legend_.end(), [&](const PlotSeries& entry) {
        return entry.style == series.style && entry.legend == series.legend;
    });
    if (!listed && !series.legend.empty()) legend_.push_back(series);
}

void SvgPlot::Line(const std::vector<PlotPoint>& points, const PlotSeries& series) {
    if (points.empty()) return;
    Legend(series);
    marks_ += "<polyline class=\"line " + series.style + "\" points=\"";
    for (const PlotPoint& point : points) marks_ += Pixel(PixelX(point.x)) + "," + Pixel(PixelY(point.y)) + " ";
    // The space after the last point becomes the closing quote; points is not empty here, so that
    // space is there.
    marks_.back() = '"';
    marks_ += "/>";
}

void SvgPlot::Points(const std::vector<PlotPoint>& points, const PlotSeries& series) {
    if (points.empty()) return;
    Legend(series);
    marks_ += "<g class=\"points " + series.style + "\">";
    for (const PlotPoint& point : points)
        marks_ += "<circle cx=\"" + Pixel(PixelX(point.x)) + "\" cy=\"" + Pixel(PixelY(point.y)) + "\" r=\"3\"/>";
    marks_ += "</g>";
}

void SvgPlot::Bar(double x_low, double x_high, double y, const PlotSeries& series) {
    Legend(series);
    const double left = PixelX(x_low), right = PixelX(x_high), top = PixelY(y);
    // A pixel narrower than its span so neighbouring bins show a gap, but at least a pixel wide;
    // the height runs from y down to the frame's bottom.
    marks_ += "<rect class=\"bar " + series.style + "\" x=\"" + Pixel(left) + "\" y=\"" + Pixel(top) + "\" width=\"" +
              Pixel(std::max(right - left - 1, 1.0)) + "\" height=\"" + Pixel(kTop + kFrameHeight - top) + "\"/>";
}

void SvgPlot::LevelAtX(double x, const PlotSeries& series) {
    Legend(series);
    const std::string at = Pixel(PixelX(x));
    marks_ += "<line class=\"level " + series.style + "\" x1=\"" + at + "\" y1=\"" + Pixel(kTop) + "\" x2=\"" + at +
              "\" y2=\"" + Pixel(kTop + kFrameHeight) + "\"/>";
}

void SvgPlot::LevelAtY(double y, const PlotSeries& series) {
    Legend(series);
    const std::string at = Pixel(PixelY(y));
    marks_ += "<line class=\"level " + series.style + "\" x1=\"" + Pixel(kLeft) + "\" y1=\"" + at + "\" x2=\"" +
              Pixel(kLeft + kFrameWidth) + "\" y2=\"" + at + "\"/>";
}

std::string SvgPlot::Axes() const {
    const std::string bottom = Pixel(kTop + kFrameHeight);
    std::string axes = "<rect class=\"frame\" x=\"" + Pixel(kLeft) + "\" y=\"" + Pixel(kTop) + "\" width=\"" +
                       Pixel(kFrameWidth) + "\" height=\"" + Pixel(kFrameHeight) + "\"/>";
    // tick_text is called for every tick, so both axes need one set: calling an empty
    // std::function throws.
    for (double tick : Ticks(x_)) {
        const std::string at = Pixel(PixelX(tick));
        axes += "<line class=\"tick\" x1=\"" + at + "\" y1=\"" + bottom + "\" x2=\"" + at + "\" y2=\"" +
                Pixel(kTop + kFrameHeight + kTickLength) + "\"/><text class=\"tick-label\" x=\"" + at + "\" y=\"" +
                Pixel(kTop + kFrameHeight + 18) + "\" text-anchor=\"middle\">" + gauge_host::MarkupText(x_.tick_text(tick)) +
                "</text>";
    }
    for (double tick : Ticks(y_)) {
        const std::string at = Pixel(PixelY(tick));
        // Y ticks are grid lines across the whole frame, starting a tick's length left of it, with
        // labels right-aligned and nudged 4 px down to centre on the line.
        axes += "<line class=\"grid\" x1=\"" + Pixel(kLeft - kTickLength) + "\" y1=\"" + at + "\" x2=\"" +
                Pixel(kLeft + kFrameWidth) + "\" y2=\"" + at + "\"/><text class=\"tick-label\" x=\"" +
                Pixel(kLeft - kTickLength - 3) + "\" y=\"" + Pixel(PixelY(tick) + 4) + "\" text-anchor=\"end\">" +
                gauge_host::MarkupText(y_.tick_text(tick)) + "</text>";
    }
    axes += "<text class=\"axis-label\" x=\"" + Pixel(kLeft + kFrameWidth / 2) + "\" y=\"" + Pixel(kHeight - 6) +
            "\" text-anchor=\"middle\">" + gauge_host::MarkupText(x_.label) + "</text>";
    // The y label is turned a quarter turn about a point 14 px from the left edge, at the frame's
    // middle height.
    const std::string y_label_at = Pixel(14) + "," + Pixel(kTop + kFrameHeight / 2);
    axes += "<text class=\"axis-label\" transform=\"translate(" + y_label_at + ") rotate(-90)\" text-anchor=\"middle\">" +
            gauge_host::MarkupText(y_.label) + "</text>";
    return axes;
}

std::string SvgPlot::Svg(const std::string& kind) const {
    // Escaped once and used three times: the aria-label, the SVG title element and the visible
    // title.
    const std::string title = gauge_host::MarkupText(title_);
    std::string svg = "<svg class=\"plot\" data-plot=\"" + gauge_host::MarkupText(kind) + "\" width=\"" + Pixel(kWidth) +
                      "\" height=\"" + Pixel(kHeight) + "\" viewBox=\"0 0 " + Pixel(kWidth) + " " + Pixel(kHeight) +
                      "\" role=\"img\" aria-label=\"" + title + "\"><title>" + title + "</title>";
    svg += "<text class=\"plot-title\" x=\"" + Pixel(kLeft) + "\" y=\"18\">" + title + "</text>";
    svg += Axes() + marks_;
    // The legend on a line of its own under the title, so it never hides a mark: a swatch and a
    // text a series, each as wide as its text.
    double entry_left = kLeft;
    for (const PlotSeries& series : legend_) {
        svg += "<rect class=\"swatch " + series.style + "\" x=\"" + Pixel(entry_left) + "\" y=\"26\" width=\"10\" "
               "height=\"10\"/><text class=\"legend-text\" x=\"" + Pixel(entry_left + 15) + "\" y=\"35\">" +
               gauge_host::MarkupText(series.legend) + "</text>";
        // Each entry advances 32 px plus 6.2 px for each char of its legend text, an estimate of
        // its width.
        entry_left += 32 + series.legend.size() * 6.2;
    }
    return svg + "</svg>";
}

}  // namespace gauge_preview
