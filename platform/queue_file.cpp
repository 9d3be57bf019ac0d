// The one count of the descriptors that the queue's threads hold.
//
// Why the number of a new descriptor tells how close the process is to its
// limit: open returns the lowest number free, and fails only when no number
// under the limit is free. A descriptor numbered under half the limit leaves
// at least as many numbers above it free as the process had in use below it,
// unless descriptors of high numbers are held (inherited, say); for that case
// and for the system's own limit, the run's opener makes its open again once
// the threads have given theirs back (HelperFilesPause).
#include "platform/queue_file.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/os.h"

namespace vorl {
namespace {

struct Budget {
  std::mutex mutex;
  std::condition_variable none;  // the threads hold no descriptor
  int held = 0;                  // descriptors held or being opened
  int pauses = 0;                // HelperFilesPause objects alive
  // Read without the lock: a pause that begins just after a thread looked is
  // met by WaitUntilNoneHeld, which waits for that thread too.
  std::atomic<int> pausesSeen{0};

  void GiveBack(int count) {
    std::lock_guard lock(mutex);
    held -= count;
    if (held == 0) none.notify_all();
  }
};

Budget& TheBudget() {
  static Budget budget;
  return budget;
}

}  // namespace

bool QueueFile::Open(const char* path, long long& size) {
  Close();
  Budget& budget = TheBudget();
  constexpr int kOpening = 2;  // the open takes two descriptors for a moment
  {
    std::lock_guard lock(budget.mutex);
    if (budget.pauses > 0) return false;
    budget.held += kOpening;
  }
  OwnedHandle file(QueueOpen(path, size));
  if (file.IsOpen() && QueueLeavesRoom(file.get())) {
    file_ = std::move(file);
    budget.GiveBack(kOpening - 1);
    return true;
  }
  file.Close();
  budget.GiveBack(kOpening);
  return false;
}

void QueueFile::Close() {
  if (!file_.IsOpen()) return;
  file_.Close();
  TheBudget().GiveBack(1);
}

void QueueFile::Warm(long long bytes) const {
  // The system starts at most one read-ahead window per call: no more than
  // the smallest window of a common disk is asked for at a time.
  constexpr long long kWindow = 128 << 10;
  for (long long offset = 0; offset < bytes; offset += kWindow) {
    if (!QueueWarm(file_.get(), offset, std::min(bytes - offset, kWindow))) return;
  }
}

bool QueueFile::IsCached() const { return QueueIsCached(file_.get()); }

bool QueueFile::ReadWhole(char* room, std::size_t roomSize, long long settledSeconds,
                          std::size_t& length, FileVersion& version) const {
  long long seconds, nanoseconds;
  // The lease comes before the length is told and the bytes are read.
  if (!QueueNow(seconds, nanoseconds) || !QueueTakeLease(file_.get()) ||
      !QueueVersion(file_.get(), version) || version.size < SourceQueue::kWorthwhileBytes ||
      static_cast<unsigned long long>(version.size) >= roomSize) {
    return false;
  }
  const long long settled = version.changedSeconds + settledSeconds;
  if (settled > seconds || (settled == seconds && version.changedNanoseconds > nanoseconds)) {
    return false;
  }
  std::size_t total = 0;
  for (;;) {
    const IoOutcome outcome = ReadSome(file_.get(), room + total, roomSize - total);
    if (outcome.error != 0 || outcome.count == 0) break;
    total += outcome.count;
    if (total == roomSize) return false;  // grown past its room since
  }
  length = total;
  return total == static_cast<std::size_t>(version.size);
}

bool QueueFile::LeaseHeld() const { return QueueLeaseHeld(file_.get()); }

bool HelperFilesWanted() { return TheBudget().pausesSeen.load(std::memory_order_relaxed) > 0; }

HelperFilesPause::HelperFilesPause() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  ++budget.pauses;
  budget.pausesSeen.fetch_add(1, std::memory_order_relaxed);
}

HelperFilesPause::~HelperFilesPause() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  --budget.pauses;
  budget.pausesSeen.fetch_sub(1, std::memory_order_relaxed);
}

bool HelperFilesPause::Held() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  return budget.held > 0;
}

void HelperFilesPause::WaitUntilNoneHeld() {
  Budget& budget = TheBudget();
  std::unique_lock lock(budget.mutex);
  budget.none.wait(lock, [&budget] { return budget.held == 0; });
}

}  // namespace vorl
