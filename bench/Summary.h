#pragma once
// Minimum, median and maximum of a set of samples, and how the benchmarks print them.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace ortavo::bench {

struct Summary {
    double min = 0, median = 0, max = 0;

    static Summary Of(std::vector<double> samples) {
        if (samples.empty())
            return {};
        std::sort(samples.begin(), samples.end());
        const std::size_t n = samples.size();
        const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
        return {samples.front(), median, samples.back()};
    }

    // "min / median / max" with the given number of decimals.
    std::string Text(int decimals) const {
        char text[96];
        std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", decimals, min, decimals, median,
                      decimals, max);
        return text;
    }
};

}  // namespace ortavo::bench
