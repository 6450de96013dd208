// Timing helpers shared by the benchmarks: contenders that take turns.
//
// Every contender runs a few times to warm caches and page tables and to size
// its batch; then the contenders take turns, round after round, each timing a
// batch of calls, with the order rotated every round. The figure for each is
// the median of its per-call times over the rounds, so drift in clock speed
// or load falls on all of them alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping work whose result is never read.
inline void Touch(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

inline double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Contender {
  const char* name;
  std::function<void()> run;
  int batch = 1;                      // calls per timed batch
  std::vector<double> per_call = {};  // seconds, one figure per round
  double median() const { return Median(per_call); }
};

struct RaceOptions {
  int warm_up_runs = 3;
  int rounds = 21;
  double batch_seconds = 0.002;  // each timed batch lasts about this long
};

// Warms every contender up, sizes its batch, then times interleaved rounds.
inline void Race(std::vector<Contender>& contenders, const RaceOptions& options = {}) {
  for (Contender& c : contenders) {
    for (int i = 0; i < options.warm_up_runs; ++i) c.run();
    const Clock::time_point start = Clock::now();
    c.run();
    c.batch = std::max(1, int(options.batch_seconds / std::max(Seconds(start), 1e-9)));
  }
  for (int round = 0; round < options.rounds; ++round) {
    for (size_t k = 0; k < contenders.size(); ++k) {
      // Rotate the order so no contender always follows the same one.
      Contender& c = contenders[(k + size_t(round)) % contenders.size()];
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < c.batch; ++i) c.run();
      c.per_call.push_back(Seconds(start) / c.batch);
    }
  }
}

}  // namespace bench
