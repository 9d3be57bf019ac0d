// A library that tests load into the vorl binary with LD_PRELOAD, so that the
// monotonic clock runs faster than time does: a wait that the program bounds
// by that clock (minutes, for a lock another process holds) ends in a moment
// of the test's. Sleeps and the waits of the system are left alone. Nothing of
// this is in the program itself, which reads no environment variable.
//
// Set by the test, read at the first call:
//   VORL_CLOCK_SCALE  how many times faster CLOCK_MONOTONIC runs from that
//                     first call on (1 or unset: as fast as ever)
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

constexpr std::int64_t kNanoseconds = 1'000'000'000;

std::int64_t NanosecondsOf(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kNanoseconds + time.tv_nsec;
}

int Scaled(const char* name, clockid_t clock, timespec* time) {
  static ClockGettime real = nullptr;
  static std::int64_t scale = 1;
  static std::int64_t origin = 0;
  static std::once_flag configured;
  std::call_once(configured, [name] {
    real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, name));
    if (const char* text = std::getenv("VORL_CLOCK_SCALE")) scale = std::atoll(text);
    if (scale < 1) scale = 1;
    timespec now{};
    if (real != nullptr) real(CLOCK_MONOTONIC, &now);
    origin = NanosecondsOf(now);
  });
  if (real == nullptr) return -1;
  const int result = real(clock, time);
  if (result != 0 || clock != CLOCK_MONOTONIC || scale == 1) return result;
  const std::int64_t scaled = origin + (NanosecondsOf(*time) - origin) * scale;
  time->tv_sec = static_cast<time_t>(scaled / kNanoseconds);
  time->tv_nsec = static_cast<long>(scaled % kNanoseconds);
  return 0;
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec* time) { return Scaled("clock_gettime", clock, time); }

}  // extern "C"
