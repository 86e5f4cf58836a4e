#include "svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "escapes.h"
#include "system.h"

namespace tolvextool {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kLeft = 80, kRight = 150, kTop = 50, kBottom = 60;
const char *const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                "#9467bd", "#8c564b", "#e377c2", "#17becf"};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about five parts.
double NiceStep(double span) {
    if (span <= 0) return 1;
    const double raw = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    return (fraction < 1.5 ? 1 : fraction < 3.5 ? 2
                             : fraction < 7.5   ? 5
                                                : 10) *
           power;
}

std::string XmlText(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

}  // namespace

SvgPlot::SvgPlot(std::vector<int> channels, std::string unit, const std::string &address)
    : channels_(std::move(channels)), unit_(std::move(unit)), title_("AD log of " + address), buckets_(channels_.size(), std::vector<Bucket>(kBuckets)) {}

void SvgPlot::MergePairs() {
    for (auto &series : buckets_) {
        for (int i = 0; i < kBuckets / 2; ++i) {
            Bucket merged = series[2 * i];
            const Bucket &next = series[2 * i + 1];
            if (next.count > 0) {
                if (merged.count == 0 || next.min < merged.min) {
                    merged.min = next.min;
                    merged.minAt = next.minAt;
                }
                if (merged.count == 0 || next.max > merged.max) {
                    merged.max = next.max;
                    merged.maxAt = next.maxAt;
                }
                merged.count += next.count;
            }
            series[i] = merged;
        }
        std::fill(series.begin() + kBuckets / 2, series.end(), Bucket{});
    }
    bucketMs_ *= 2;
}

void SvgPlot::Add(long long wallClockMs, const std::vector<double> &values) {
    if (rows_ == 0) startMs_ = wallClockMs;
    const long long at = std::max(0LL, wallClockMs - startMs_);
    while (at / bucketMs_ >= kBuckets) MergePairs();
    const size_t index = static_cast<size_t>(at / bucketMs_);
    for (size_t c = 0; c < buckets_.size() && c < values.size(); ++c) {
        Bucket &bucket = buckets_[c][index];
        const double v = values[c];
        if (bucket.count == 0 || v < bucket.min) {
            bucket.min = v;
            bucket.minAt = at;
        }
        if (bucket.count == 0 || v > bucket.max) {
            bucket.max = v;
            bucket.maxAt = at;
        }
        ++bucket.count;
    }
    lastMs_ = at;
    ++rows_;
}

std::string SvgPlot::Render() const {
    double low = 0, high = 0;
    bool any = false;
    for (const auto &series : buckets_) {
        for (const Bucket &b : series) {
            if (b.count == 0) continue;
            low = any ? std::min(low, b.min) : b.min;
            high = any ? std::max(high, b.max) : b.max;
            any = true;
        }
    }
    if (!any || high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    const double yStep = NiceStep(high - low);
    low = std::floor(low / yStep) * yStep;
    high = std::ceil(high / yStep) * yStep;

    // Time axis in seconds, minutes or hours after the first row.
    const double spanMs = std::max<double>(1, static_cast<double>(lastMs_));
    double unitMs = 1000;
    const char *timeUnit = "s";
    if (spanMs > 3 * 3600 * 1000.0) {
        unitMs = 3600 * 1000.0;
        timeUnit = "h";
    } else if (spanMs > 10 * 60 * 1000.0) {
        unitMs = 60 * 1000.0;
        timeUnit = "min";
    }
    const double span = spanMs / unitMs;
    const double xStep = NiceStep(span);

    const double plotW = kWidth - kLeft - kRight;
    const double plotH = kHeight - kTop - kBottom;
    auto x = [&](double ms) { return kLeft + ms / spanMs * plotW; };
    auto y = [&](double v) { return kTop + (high - v) / (high - low) * plotH; };

    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "width=\"" +
        std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) +
        "\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
        "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"28\" font-size=\"16\">" + XmlText(title_) + "</text>\n";
    // Grid and ticks.
    for (double v = low; v <= high + yStep / 2; v += yStep) {
        const std::string yy = Fixed(y(v));
        svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + yy + "\" x2=\"" + Fixed(kLeft + plotW) +
               "\" y2=\"" + yy + "\" stroke=\"#ddd\"/>\n";
        svg += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + Fixed(y(v) + 4) +
               "\" text-anchor=\"end\">" + Number(std::fabs(v) < yStep / 1e6 ? 0 : v) + "</text>\n";
    }
    for (double t = 0; t <= span + xStep / 1e6; t += xStep) {
        const std::string xx = Fixed(x(t * unitMs));
        svg += "<line x1=\"" + xx + "\" y1=\"" + std::to_string(kTop) + "\" x2=\"" + xx + "\" y2=\"" +
               Fixed(kTop + plotH) + "\" stroke=\"#eee\"/>\n";
        svg += "<text x=\"" + xx + "\" y=\"" + Fixed(kTop + plotH + 18) + "\" text-anchor=\"middle\">" + Number(t) +
               "</text>\n";
    }
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" + Fixed(plotW) +
           "\" height=\"" + Fixed(plotH) + "\" fill=\"none\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + Fixed(kLeft + plotW / 2) + "\" y=\"" + std::to_string(kHeight - 18) +
           "\" text-anchor=\"middle\">time / " + timeUnit + " after " + XmlText(IsoTime(startMs_)) + "</text>\n";
    svg += "<text transform=\"translate(20 " + Fixed(kTop + plotH / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">value / " + XmlText(unit_) + "</text>\n";

    // One line per channel through each bucket's extremes in time order.
    for (size_t c = 0; c < channels_.size(); ++c) {
        std::string points;
        for (const Bucket &b : buckets_[c]) {
            if (b.count == 0) continue;
            const bool minFirst = b.minAt <= b.maxAt;
            const long long at1 = minFirst ? b.minAt : b.maxAt;
            const double v1 = minFirst ? b.min : b.max;
            points += Fixed(x(static_cast<double>(at1))) + "," + Fixed(y(v1)) + " ";
            if (b.count > 1 && b.min != b.max) {
                const long long at2 = minFirst ? b.maxAt : b.minAt;
                const double v2 = minFirst ? b.max : b.min;
                points += Fixed(x(static_cast<double>(at2))) + "," + Fixed(y(v2)) + " ";
            }
        }
        const char *colour = kColours[c % 8];
        svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"1.5\" points=\"" +
               points + "\"/>\n";
        const double ly = kTop + 10 + 20.0 * static_cast<double>(c);
        svg += "<line x1=\"" + Fixed(kLeft + plotW + 15) + "\" y1=\"" + Fixed(ly) + "\" x2=\"" +
               Fixed(kLeft + plotW + 40) + "\" y2=\"" + Fixed(ly) + "\" stroke=\"" + colour +
               "\" stroke-width=\"3\"/>\n";
        svg += "<text x=\"" + Fixed(kLeft + plotW + 46) + "\" y=\"" + Fixed(ly + 4) + "\">ch" +
               std::to_string(channels_[c]) + " (" + XmlText(unit_) + ")</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

bool SvgPlot::Write(const std::string &path) const {
    const std::string svg = Render();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace tolvextool
