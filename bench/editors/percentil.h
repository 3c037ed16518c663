#pragma once

#include <algorithm>
#include <vector>

namespace tarvix::bench {

// The value below which a share `p` (0 to 1) of the timings fall.
inline double Percentil(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace tarvix::bench
