// Linux closes a whole range in one call (close_range); a kernel without it
// gets the loop that every other system gets.
#include "tests/support/close_descriptors.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace vorl::test {
namespace {

// Read before any fork: sysconf need not be async-signal-safe.
const long kOpenMax = sysconf(_SC_OPEN_MAX);

}  // namespace

void CloseDescriptorsFrom(int first) {
  if (syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0u) == 0) return;
  for (long fd = first; fd < (kOpenMax > 0 ? kOpenMax : 1024); ++fd) close(static_cast<int>(fd));
}

}  // namespace vorl::test
