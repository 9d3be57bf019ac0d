// Resource limits for tests: a limit lowered for this process is inherited by
// the runs it starts.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace vorl::test {

// Lowers the soft limit `resource` of this process to `value` and restores it
// when the object goes.
class ScopedLimit {
 public:
  ScopedLimit(int resource, rlim_t value);
  ~ScopedLimit();
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  int resource_;
  rlimit saved_{};
  bool ok_ = false;
};

// Files may not grow beyond `bytes` while the object lives: a write past the
// limit fails with EFBIG (27), the way a full disk fails a write, in this
// process and in the runs it starts. The signal that would end the writer is
// ignored meanwhile, and an ignored signal is inherited across exec.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
  bool ok() const { return limit_.ok(); }

 private:
  void (*previous_)(int);
  ScopedLimit limit_;
};

// True in a build with AddressSanitizer, whose allocator does not honour an
// address-space limit the usual way.
bool BuiltWithAddressSanitizer();

// True in a build with ThreadSanitizer, whose shadow memory takes far more
// address space than any small limit leaves.
bool BuiltWithThreadSanitizer();

}  // namespace vorl::test
