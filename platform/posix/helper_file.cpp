// The one count of the descriptors that helper threads hold, and the rules by
// which they may take one.
//
// Why the number of a new descriptor tells how close the process is to its
// limit: open returns the lowest number free, and fails with EMFILE only when
// no number under RLIMIT_NOFILE is free. A helper whose descriptor has a
// number under half the limit leaves at least as many numbers above it free
// as the process had in use below it, unless descriptors of high numbers are
// held (inherited, say); for that case and for the system's own limit
// (ENFILE), the run's opener makes its open again once helpers have given
// theirs back.
#include "platform/posix/helper_file.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/posix/kernel_extras.h"

namespace vorl {
namespace {

struct Count {
  std::mutex mutex;
  std::condition_variable none;  // helpers hold no descriptor
  int held = 0;                  // descriptors that helpers hold or are opening
  int pauses = 0;                // HelperFilesPause objects alive
};

Count& TheCount() {
  static Count count;
  return count;
}

// Pauses, read by helpers without the lock: a pause that begins just after a
// helper looked is met by WaitUntilNoneHeld, which waits for that helper too.
std::atomic<int> pausesSeen{0};

// Whether a descriptor numbered `descriptor` leaves the process well below
// its limit.
bool WellBelowLimit(int descriptor) {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  return limit.rlim_cur == RLIM_INFINITY ||
         2 * (static_cast<rlim_t>(descriptor) + 1) <= limit.rlim_cur;
}

void GiveBack(int count) {
  Count& shared = TheCount();
  std::lock_guard lock(shared.mutex);
  shared.held -= count;
  if (shared.held == 0) shared.none.notify_all();
}

}  // namespace

HelperFile::HelperFile(HelperFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

HelperFile& HelperFile::operator=(HelperFile&& other) noexcept {
  if (this != &other) {
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

HelperFile::~HelperFile() { Close(); }

bool HelperFile::Open(const char* path, struct stat& status) {
  Close();
  // The open takes two descriptors for a moment.
  constexpr int kOpening = 2;
  {
    Count& shared = TheCount();
    std::lock_guard lock(shared.mutex);
    if (shared.pauses > 0) return false;
    shared.held += kOpening;
  }
  const int descriptor = OpenRegularFile(path, status);
  if (descriptor >= 0 && WellBelowLimit(descriptor)) {
    descriptor_ = descriptor;
    GiveBack(kOpening - 1);
    return true;
  }
  if (descriptor >= 0) ::close(descriptor);
  GiveBack(kOpening);
  return false;
}

void HelperFile::Close() {
  if (descriptor_ < 0) return;
  ::close(std::exchange(descriptor_, -1));
  GiveBack(1);
}

bool HelperFilesSupported() { return CanOpenRegularFile(); }

bool HelperFilesWanted() { return pausesSeen.load(std::memory_order_relaxed) > 0; }

HelperFilesPause::HelperFilesPause() {
  Count& shared = TheCount();
  std::lock_guard lock(shared.mutex);
  ++shared.pauses;
  pausesSeen.fetch_add(1, std::memory_order_relaxed);
}

HelperFilesPause::~HelperFilesPause() {
  Count& shared = TheCount();
  std::lock_guard lock(shared.mutex);
  --shared.pauses;
  pausesSeen.fetch_sub(1, std::memory_order_relaxed);
}

bool HelperFilesPause::Held() {
  Count& shared = TheCount();
  std::lock_guard lock(shared.mutex);
  return shared.held > 0;
}

void HelperFilesPause::WaitUntilNoneHeld() {
  Count& shared = TheCount();
  std::unique_lock lock(shared.mutex);
  shared.none.wait(lock, [&shared] { return shared.held == 0; });
}

}  // namespace vorl
