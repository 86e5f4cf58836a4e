// The line chart of an AD log as an SVG file: time axis, one line per
// channel, legend and units. Memory stays bounded however long the log
// runs: samples fall into at most kBuckets time buckets per channel, each
// keeping its minimum and maximum, and neighbouring buckets merge when the
// log outgrows them. Its labels are the same in every language, as the log's.
#ifndef TOLVEX_TOOL_SVG_PLOT_H
#define TOLVEX_TOOL_SVG_PLOT_H

#include <string>
#include <vector>

namespace tolvextool {

class SvgPlot {
public:
    static constexpr int kBuckets = 1024;

    // Titled "AD log of ADDRESS".
    SvgPlot(std::vector<int> channels, std::string unit, const std::string &address);
    // One row: wall-clock time and one value per channel, in channel order.
    void Add(long long wallClockMs, const std::vector<double> &values);
    int rows() const { return rows_; }
    // Writes the chart; false when the file cannot be written.
    bool Write(const std::string &path) const;
    // The SVG text.
    std::string Render() const;

private:
    struct Bucket {
        int count = 0;
        double min = 0, max = 0;
        long long minAt = 0, maxAt = 0;  // ms after the first row
    };
    void MergePairs();

    std::vector<int> channels_;
    std::string unit_;
    std::string title_;
    long long startMs_ = 0;
    long long lastMs_ = 0;
    long long bucketMs_ = 1;
    int rows_ = 0;
    std::vector<std::vector<Bucket>> buckets_;  // [channel][bucket]
};

}  // namespace tolvextool

#endif
