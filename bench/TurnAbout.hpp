#pragma once

// The loop of a benchmark that times its subject beside a baseline in the
// same run: every iteration runs each once, the order swapped each time so
// that load on a shared machine falls on both alike, and the iteration takes
// the subject's time (for benchmarks registered with ->UseManualTime()).

#include <benchmark/benchmark.h>
#include <time.h>

namespace kadrel::bench {

// CPU seconds of the calling thread: what single-threaded work costs, with
// less of the shared machine's noise than the wall clock (waiting for a core
// is not counted; page faults and system calls are).
inline double threadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// How long `work` takes in CPU seconds of the calling thread.
template <class Work>
double threadSecondsOf(const Work& work) {
  const double start = threadSeconds();
  work();
  return threadSeconds() - start;
}

struct TurnAboutSeconds {
  double subject = 0;
  double baseline = 0;
};

// `subject` and `baseline` each run once per call and return the seconds
// they took; the totals over all iterations come back.
template <class Subject, class Baseline>
TurnAboutSeconds turnAbout(benchmark::State& state, Subject subject, Baseline baseline) {
  TurnAboutSeconds total;
  bool subjectFirst = true;
  for (auto _ : state) {
    double subjectTime;
    double baselineTime;
    if (subjectFirst) {
      subjectTime = subject();
      baselineTime = baseline();
    } else {
      baselineTime = baseline();
      subjectTime = subject();
    }
    subjectFirst = !subjectFirst;
    total.subject += subjectTime;
    total.baseline += baselineTime;
    state.SetIterationTime(subjectTime);
  }
  return total;
}

}  // namespace kadrel::bench
