// The warming threads take the files after the caller's turn one at a time, in
// list order, each opening its file, telling its length and asking the kernel
// to read it (POSIX_FADV_WILLNEED starts the reads and returns; several threads
// keep the opens, which wait for the disk when the inode is not cached, from
// queueing behind one another). The bytes of every file taken count against
// kBytesAhead before its reads begin, and count no more once the caller has
// come to the file, so what is asked for ahead never exceeds the bound.
#include "platform/source_warmer.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/posix/helper_file.h"
#include "platform/posix/kernel_extras.h"

namespace vorl {
namespace {

constexpr int kThreads = 4;
// Bytes warmed per list position, for the positions that can be ahead at once
// (and more: a position's slot is reused only once the turn has passed it).
constexpr std::size_t kSlots = 2 * SourceWarmer::kFilesAhead;
static_assert(kSlots > SourceWarmer::kFilesAhead);
constexpr long long kWarming = -1;  // the slot's file is being opened
// Bytes per request: no more than the smallest read-ahead window of a common
// disk holds (Linux starts at most one window per call).
constexpr long long kAdviceBytes = 128 << 10;
// A process with threads pays for them in every system call on a descriptor
// (the descriptor table is shared), about a tenth of a run over small files
// that are in memory. So after kCachedRunToRest files in a row that were in
// the page cache already, the threads end; kRestFiles files later one thread
// looks at the next kProbeFiles, and the others follow once a file is found
// that is not cached.
constexpr std::size_t kCachedRunToRest = 32;
constexpr std::size_t kRestFiles = 256;
constexpr std::size_t kProbeFiles = 8;
// Files of room ahead that are worth waking an idle thread for: half the
// window. One thread warms files much faster than the caller decodes them
// unless the opens wait for the disk; then the room grows again while it
// waits, and the next thread is woken.
constexpr std::size_t kWakeFiles = SourceWarmer::kFilesAhead / 2;

}  // namespace

struct SourceWarmer::Shared {
  std::mutex mutex;
  std::condition_variable changed;  // room ahead, or the end
  std::condition_variable claimed;  // a file's bytes are claimed, the turn moved, or the end
  const std::vector<std::string>* names = nullptr;
  bool (*passedOver)(const std::string&) = nullptr;
  std::size_t turn = 0;      // the position the caller is at
  std::size_t next = 1;      // the next position to warm
  long long bytesAhead = 0;  // asked for, of files after `turn`
  long long warmed[kSlots] = {};
  bool stopping = false;
  int idle = 0;               // threads waiting for room
  int claimWaiters = 0;       // threads waiting for an earlier file's claim
  std::size_t cachedRun = 0;  // files in a row found in the page cache already
  bool resting = false;       // the threads end, or have ended, for a while
  std::size_t restUntil = 0;  // the turn at which one thread looks again
  pthread_t threads[kThreads] = {};
  int started = 0;

  bool MayTakeNext() const {
    return next < names->size() && next <= turn + kFilesAhead && bytesAhead < kBytesAhead;
  }
  // Waking a thread costs about as much as warming a small file, so an idle
  // thread is woken once there is room for several files, not for each one.
  bool WorthWaking() const {
    const std::size_t room =
        std::min(turn + kFilesAhead + 1, names->size()) - std::min(next, names->size());
    return idle > 0 && MayTakeNext() && (room >= kWakeFiles || next + room >= names->size());
  }

  // Whether a file after the turn and before `position` has not claimed its
  // bytes yet.
  bool EarlierUnclaimed(std::size_t position) const {
    for (std::size_t earlier = turn + 1; earlier < position; ++earlier) {
      if (warmed[earlier % kSlots] == kWarming) return true;
    }
    return false;
  }

  // Opens the file at `position` and asks for its first bytes, as many as the
  // bound leaves.
  void Warm(std::size_t position) {
    // Only a regular file is opened, and only while descriptors are plenty.
    HelperFile file;
    long long size = 0;
    struct stat status;
    if (file.Open((*names)[position].c_str(), status)) {
      size = static_cast<long long>(status.st_size);
    }
    long long asked = 0;
    {
      // Bytes are claimed in list order, so that what the bound allows goes
      // to the files the caller comes to first.
      std::unique_lock lock(mutex);
      const auto mayClaim = [&] {
        return stopping || position <= turn || !EarlierUnclaimed(position);
      };
      if (!mayClaim()) {
        ++claimWaiters;
        claimed.wait(lock, mayClaim);
        --claimWaiters;
      }
      if (position > turn) {
        asked = stopping ? 0 : std::clamp(kBytesAhead - bytesAhead, 0LL, size);
        bytesAhead += asked;
        warmed[position % kSlots] = asked;
      }
      if (claimWaiters > 0) claimed.notify_all();
    }
    // A file that is in the page cache already needs nothing: its first byte
    // is read without waiting (RWF_NOWAIT fails instead; it may start reading
    // the file, which is all claimed). Its bytes are given back.
    bool cached = false;
    if (asked > 0 && asked == size) cached = FirstByteIsCached(file.get());
    {
      std::lock_guard lock(mutex);
      cachedRun = cached ? cachedRun + 1 : 0;
      if (cached && position > turn) {
        bytesAhead -= asked;
        warmed[position % kSlots] = 0;
      }
    }
    if (cached) asked = 0;
    // The kernel starts at most its read-ahead window per call: a larger
    // file is asked for a window at a time.
    for (long long offset = 0; offset < asked; offset += kAdviceBytes) {
      const long long length = std::min(asked - offset, kAdviceBytes);
      if (!AdviseWillNeed(file.get(), offset, length)) break;
    }
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (!resting && cachedRun >= kCachedRunToRest) {
        resting = true;
        restUntil = turn + kRestFiles;
        changed.notify_all();
      }
      if (!stopping && !resting && !MayTakeNext()) {
        ++idle;
        changed.wait(lock, [this] { return stopping || resting || MayTakeNext(); });
        --idle;
      }
      if (stopping || resting) return;
      const std::size_t position = next++;
      if (passedOver((*names)[position])) {
        warmed[position % kSlots] = 0;
        continue;
      }
      warmed[position % kSlots] = kWarming;
      lock.unlock();
      Warm(position);
      lock.lock();
    }
  }

  static void* RunThread(void* self) {
    static_cast<Shared*>(self)->Run();
    return nullptr;
  }
};

SourceWarmer::SourceWarmer() = default;

SourceWarmer::~SourceWarmer() { Stop(); }

bool SourceWarmer::Supported() { return CanAdviseWillNeed() && HelperFilesSupported(); }

void SourceWarmer::Start(const std::vector<std::string>& names,
                         bool (*passedOver)(const std::string&)) {
  Stop();
  if (names.size() < kFewestNames || !Supported()) return;
  shared_.reset(new (std::nothrow) Shared);
  if (!shared_) return;
  shared_->names = &names;
  shared_->passedOver = passedOver;
  StartThreads(kThreads);
  if (shared_->started == 0) shared_.reset();
}

void SourceWarmer::StartThreads(int count) {
  // The threads only make system calls: a small stack does.
  constexpr std::size_t kStackSize = 256 << 10;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, kStackSize) == 0) {
    while (shared_->started < count) {
      pthread_t& thread = shared_->threads[shared_->started];
      if (pthread_create(&thread, &attributes, Shared::RunThread, shared_.get()) != 0) break;
      ++shared_->started;
    }
  }
  pthread_attr_destroy(&attributes);
}

void SourceWarmer::JoinThreads() {
  for (int i = 0; i < shared_->started; ++i) pthread_join(shared_->threads[i], nullptr);
  shared_->started = 0;
}

void SourceWarmer::Reached(std::size_t index) {
  if (!shared_) return;
  Shared& shared = *shared_;
  bool wake;
  bool wakeUp = false;  // from a rest, with one thread
  bool allThreads = false;
  {
    std::lock_guard lock(shared.mutex);
    // The files up to `index` are the caller's now: their bytes no longer
    // count as ahead (one still being opened counts itself out).
    for (std::size_t position = shared.turn + 1; position <= index && position < shared.next;
         ++position) {
      const long long bytes = shared.warmed[position % kSlots];
      if (bytes > 0) shared.bytesAhead -= bytes;
    }
    shared.turn = std::max(shared.turn, index);
    shared.next = std::max(shared.next, shared.turn + 1);
    wake = shared.WorthWaking();
    if (shared.claimWaiters > 0) shared.claimed.notify_all();
    if (shared.resting) {
      wakeUp = shared.turn >= shared.restUntil && shared.next < shared.names->size();
    } else {
      allThreads = shared.cachedRun == 0 && shared.started < kThreads;
    }
  }
  if (wake) shared.changed.notify_one();
  if (wakeUp) {
    // The threads that rest have ended or are about to.
    JoinThreads();
    {
      std::lock_guard lock(shared.mutex);
      shared.resting = false;
      shared.cachedRun = kCachedRunToRest - kProbeFiles;
    }
    StartThreads(1);
  } else if (allThreads) {
    StartThreads(kThreads);
  }
}

void SourceWarmer::Stop() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  shared_->claimed.notify_all();
  JoinThreads();
  shared_.reset();
}

}  // namespace vorl
