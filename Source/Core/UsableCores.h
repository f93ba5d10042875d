#pragma once
// How many threads can run at once: the processors this process may use (its affinity
// mask, which containers, CI runners and taskset narrow), not all the machine has.

#include <algorithm>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

namespace quilvane {

inline unsigned UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    if (const int count = CPU_COUNT(&set); count > 0) return static_cast<unsigned>(count);
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace quilvane
