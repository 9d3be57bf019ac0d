#include "tests/support/limits.h"

namespace vorl::test {

ScopedLimit::ScopedLimit(int resource, rlim_t value) : resource_(resource) {
  ok_ = getrlimit(resource_, &saved_) == 0;
  rlimit lowered = saved_;
  lowered.rlim_cur = value;
  ok_ = ok_ && setrlimit(resource_, &lowered) == 0;
}

ScopedLimit::~ScopedLimit() {
  if (ok_) setrlimit(resource_, &saved_);
}

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
    : previous_(std::signal(SIGXFSZ, SIG_IGN)), limit_(RLIMIT_FSIZE, bytes) {}

ScopedFileSizeLimit::~ScopedFileSizeLimit() { std::signal(SIGXFSZ, previous_); }

bool BuiltWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
  #if __has_feature(address_sanitizer)
  return true;
  #else
  return false;
  #endif
#else
  return false;
#endif
}

bool BuiltWithThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
  #if __has_feature(thread_sanitizer)
  return true;
  #else
  return false;
  #endif
#else
  return false;
#endif
}

}  // namespace vorl::test
