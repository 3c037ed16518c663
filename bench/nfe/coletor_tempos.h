#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tarvix::bench {

// Keeps each run's time per iteration so that ratios can be printed after the runs.
class ColetorTempos : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> tempos;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // "  N itens: R.RRx" for each size, `a`/N over `b`/N.
    void ImprimeRazoes(const std::string& a, const std::string& b, const std::vector<int>& tamanhos) {
        for (int n : tamanhos) {
            const std::string x = a + "/" + std::to_string(n), y = b + "/" + std::to_string(n);
            if (tempos.count(x) && tempos.count(y))
                std::printf("  %4d itens: %.2fx\n", n, tempos[x] / tempos[y]);
        }
    }
};

} // namespace tarvix::bench
