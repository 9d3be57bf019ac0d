/*
 * Scoped changes to process limits and signals, and build-time answers about sanitizers. A limit
 * is put back only if it was read and lowered successfully.
 */
#include "tests/support/limits.h"

namespace vorl::test {

ScopedLimit::ScopedLimit(int resource, rlim_t value) : resource_(resource) {
  ok_ = getrlimit(resource_, &saved_) == 0;
  rlimit lowered = saved_;
  // The hard limit stays as it was, so an unprivileged process may raise the soft one again.
  lowered.rlim_cur = value;
  ok_ = ok_ && setrlimit(resource_, &lowered) == 0;
}

ScopedLimit::~ScopedLimit() {
  if (ok_) setrlimit(resource_, &saved_);
}

// previous_ is declared before limit_, so the signal is already ignored when the limit drops.
ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
    : previous_(std::signal(SIGXFSZ, SIG_IGN)), limit_(RLIMIT_FSIZE, bytes) {}

ScopedFileSizeLimit::~ScopedFileSizeLimit() { std::signal(SIGXFSZ, previous_); }

// GCC names its sanitizers with macros, clang through __has_feature.
#if defined(__has_feature)
  #define VORL_HAS_FEATURE(feature) __has_feature(feature)
#else
  #define VORL_HAS_FEATURE(feature) 0
#endif

bool BuiltWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__) || VORL_HAS_FEATURE(address_sanitizer)
  return true;
#else
  return false;
#endif
}

bool BuiltWithThreadSanitizer() {
#if defined(__SANITIZE_THREAD__) || VORL_HAS_FEATURE(thread_sanitizer)
  return true;
#else
  return false;
#endif
}

}  // namespace vorl::test
