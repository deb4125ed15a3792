// A plot as inline SVG for a self-contained page: a frame with two axes, their ticks, tick labels
// and units, and the marks drawn in it (lines, points, bars, a level marked across). Plain SVG
// with class names: the page's one style sheet colours it, and no script is needed to read it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gauge_preview {

// One axis: the range it shows, linear or in decades, its label with the unit, and how a tick's
// value is written.
struct PlotAxis {
    double low = 0, high = 1;
    bool logarithmic = false;  // ticks at each power of ten; low must be above 0
    std::string label;         // "flight time (h)"
    std::function<std::string(double)> tick_text;
};

struct PlotPoint {
    double x = 0, y = 0;
};

// What a mark belongs to: the style sheet's class that colours it and its line in the legend.
struct PlotSeries {
    std::string style;   // a class name of the page's style sheet
    std::string legend;  // plain text; escaped when written
};

class SvgPlot {
public:
    // `title` is plain text, escaped when written; it names the plot to a reader and a screen reader.
    SvgPlot(std::string title, PlotAxis x, PlotAxis y);

    void Line(const std::vector<PlotPoint>& points, const PlotSeries& series);
    void Points(const std::vector<PlotPoint>& points, const PlotSeries& series);
    // A bar from the bottom of the frame up to `y`, between `x_low` and `x_high`.
    void Bar(double x_low, double x_high, double y, const PlotSeries& series);
    // A level marked across the frame: upright at `x`, or level at `y`.
    void LevelAtX(double x, const PlotSeries& series);
    void LevelAtY(double y, const PlotSeries& series);

    // The <svg> element, class "plot" and data-plot `kind`, sized in pixels.
    std::string Svg(const std::string& kind) const;

private:
    double PixelX(double x) const;
    double PixelY(double y) const;
    void Legend(const PlotSeries& series);
    std::string Axes() const;

    std::string title_;
    PlotAxis x_, y_;
    std::string marks_;
    std::vector<PlotSeries> legend_;
};

}  // namespace gauge_preview
