// A console reporter that, after the usual table, prints each named pair as a
// ratio of our time to the peer's, measured in the same run. With
// --benchmark_repetitions the medians are compared.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavobench {

struct Ratio {
  std::string work;  // what is compared
  std::string ours;  // benchmark names, without an aggregate suffix
  std::string peer;
  double target = 0;  // the ratio aimed for (ours / peer at most); 0: none
  // Judge by the real (or manual) time instead of CPU time: for benchmarks
  // that time one thread's share themselves.
  bool real_time = false;
};

class RatioTable : public benchmark::ConsoleReporter {
 public:
  explicit RatioTable(std::vector<Ratio> rows)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None), rows_(std::move(rows)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const std::string name = r.run_name.str();
      if (median) {
        medians_.insert(name);
      } else if (r.run_type != Run::RT_Iteration || medians_.count(name)) {
        continue;
      }
      const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
      times_[name] = {r.GetAdjustedRealTime() / unit, r.GetAdjustedCPUTime() / unit};
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintTable() const {
    std::printf("\n%-58s %10s %10s %7s %7s %7s\n", "ours / peer, same run", "ours", "peer", "real", "cpu", "target");
    for (const auto& row : rows_) {
      auto a = times_.find(row.ours);
      auto b = times_.find(row.peer);
      if (a == times_.end() || b == times_.end() || b->second.first <= 0 || b->second.second <= 0) continue;
      const double real = a->second.first / b->second.first;
      const double cpu = a->second.second / b->second.second;
      const double judged = row.real_time ? real : cpu;
      const double shown = row.real_time ? a->second.first : a->second.second;
      const double peer = row.real_time ? b->second.first : b->second.second;
      char target[32] = "";
      if (row.target > 0) {
        std::snprintf(target, sizeof target, "%s%.2f", judged <= row.target ? "<=" : "> ", row.target);
      }
      std::printf("  %-56s %10s %10s %7.2f %7.2f %7s%s\n", row.work.c_str(), Time(shown).c_str(), Time(peer).c_str(),
                  real, cpu, target, row.real_time ? " (real)" : "");
    }
  }

 private:
  static std::string Time(double seconds) {
    char s[32];
    if (seconds >= 1e-3) {
      std::snprintf(s, sizeof s, "%.2f ms", seconds * 1e3);
    } else {
      std::snprintf(s, sizeof s, "%.1f us", seconds * 1e6);
    }
    return s;
  }

  std::vector<Ratio> rows_;
  std::map<std::string, std::pair<double, double>> times_;  // seconds: real, cpu
  std::set<std::string> medians_;
};

// main() of a benchmark program: runs the selected benchmarks, then the table,
// then `after` (extra measurements printed below it).
inline int RunWithRatios(int argc, char** argv, std::vector<Ratio> rows, const std::function<void()>& after = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioTable table(std::move(rows));
  benchmark::RunSpecifiedBenchmarks(&table);
  table.PrintTable();
  if (after) after();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tavobench
