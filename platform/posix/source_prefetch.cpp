// One reading thread takes the files after the caller's turn one at a time, in
// list order, at most kFilesAhead ahead, each into a buffer of its own slot: it
// opens the file (a regular file only, HelperFile), takes a read lease on it,
// checks that it fits a read's room and has not changed lately, and reads it to
// its end. The slot keeps the file open, and so the lease, until the caller's
// opener has compared the version it finds with the one read and found the
// lease unbroken; then it takes the slot's buffer in exchange for an empty one
// from the pool, which only the caller's thread uses, and the file is closed.
//
// Why a file read under a lease that is unbroken at the turn is the one the
// caller would read: the lease cannot be had while the file is open for
// writing anywhere (a writable shared mapping holds it so), and the system
// breaks it at any later open for writing or truncation, before that can
// change a byte. File times alone cannot show that: a write through a shared
// mapping to a page already dirty changes neither time, and a file system that
// takes the change time from the modification time lets `touch -d` put both
// back. The versions are still compared, since another file may have come under
// the name, and a file that changed in the last kSettledSeconds is still not
// read ahead, as it may well change again.
#include "platform/source_prefetch.h"

#include <sys/stat.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>
#include <utility>

#include "platform/os.h"
#include "platform/posix/file_times.h"
#include "platform/posix/file_version.h"
#include "platform/posix/helper_file.h"
#include "platform/posix/kernel_extras.h"
#include "platform/thread_handle.h"

namespace vorl {
namespace {

enum class SlotState { kFree, kReading, kRead };

struct Slot {
  SlotState state = SlotState::kFree;
  std::size_t position = 0;
  // Held from Start to Stop; exchanged for an empty one at each Take.
  IoBuffer buffer;
  std::size_t length = 0;
  FileVersion version;
  // Open, with its lease, from the read until the bytes are handed over or
  // dropped.
  HelperFile file;

  void Free() {
    state = SlotState::kFree;
    file.Close();
  }
};

// Whether the change time in `status` lies at least kSettledSeconds before `now`.
bool Settled(const struct stat& status, const timespec& now) {
  const FileTime changed = ChangedTime(status);
  const long long settledUntil = changed.seconds + SourcePrefetch::kSettledSeconds;
  const long long nowSeconds = static_cast<long long>(now.tv_sec);
  return settledUntil < nowSeconds ||
         (settledUntil == nowSeconds && changed.nanoseconds <= now.tv_nsec);
}

// Opens the file at `path` into `file` with a read lease, reads it to its end
// into `room` (`roomSize` bytes) and sets `length` and `version`. False, with
// `file` closed and nothing else promised, where the file is not a settled
// regular file shorter than the room, no lease can be had, or any call fails.
bool ReadWhole(const char* path, HelperFile& file, char* room, std::size_t roomSize,
               std::size_t& length, FileVersion& version) {
  timespec now;
  struct stat status;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || !file.Open(path, status)) return false;
  // The lease comes before the length is told and the bytes are read.
  if (TakeReadLease(file.get()) != 0 || ::fstat(file.get(), &status) != 0 || status.st_size < 0 ||
      static_cast<unsigned long long>(status.st_size) >= roomSize || !Settled(status, now)) {
    file.Close();
    return false;
  }
  std::size_t total = 0;
  for (;;) {
    const IoOutcome outcome = ReadSome(file.get(), room + total, roomSize - total);
    if (outcome.error != 0) break;
    if (outcome.count == 0) {
      if (total != static_cast<std::size_t>(status.st_size)) break;
      length = total;
      version = VersionOf(status);
      return true;
    }
    total += outcome.count;
    // Grown past its room since its length was told.
    if (total == roomSize) break;
  }
  file.Close();
  return false;
}

}  // namespace

struct SourcePrefetch::Shared {
  std::mutex mutex;
  std::condition_variable changed;  // a slot is free, the turn moved, or the end
  std::condition_variable readEnded;
  const std::vector<std::string>* names = nullptr;
  bool (*passedOver)(const std::string&) = nullptr;
  std::size_t turn = 0;  // the position the caller is at
  std::size_t next = 1;  // the next position to read
  bool stopping = false;
  Slot slots[kFilesAhead];
  // Started and ended by the caller's thread only.
  ThreadHandle thread;
  std::size_t notWorthwhileRun = 0;  // files opened in a row not worth reading ahead

  Slot* FreeSlot() {
    for (Slot& slot : slots) {
      if (slot.state == SlotState::kFree) return &slot;
    }
    return nullptr;
  }
  Slot* SlotAt(std::size_t position) {
    for (Slot& slot : slots) {
      if (slot.state != SlotState::kFree && slot.position == position) return &slot;
    }
    return nullptr;
  }
  bool MayReadNext() {
    return next < names->size() && next <= turn + kFilesAhead && FreeSlot() != nullptr;
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stopping || MayReadNext(); });
      if (stopping) return;
      const std::size_t position = next++;
      const std::string& name = (*names)[position];
      if (passedOver(name)) continue;
      Slot& slot = *FreeSlot();
      slot.state = SlotState::kReading;
      slot.position = position;
      // While the slot is being read, only this thread touches it.
      lock.unlock();
      const bool whole = ReadWhole(name.c_str(), slot.file, slot.buffer.data() + kIoBufferSize,
                                   kIoBufferSize, slot.length, slot.version);
      lock.lock();
      // A file not read, or one the caller went past while it was read, leaves
      // nothing to take: the caller reads it at its turn, or has done so. One
      // read while the run waits for descriptors gives its own back.
      if (whole && position >= turn && !HelperFilesWanted()) {
        slot.state = SlotState::kRead;
      } else {
        slot.Free();
      }
      readEnded.notify_all();
    }
  }

  // Waits for the read in progress and ends the thread; it may start again.
  void EndThread() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    thread.Join();
    std::lock_guard lock(mutex);
    stopping = false;
    // A lease's break is told to the thread that took it, which is gone.
    DropRead();
  }

  // Gives up the files read and not handed over.
  void DropRead() {
    for (Slot& slot : slots) {
      if (slot.state == SlotState::kRead) slot.Free();
    }
  }

  // Starts the thread after a file worth reading ahead, and ends it after
  // kRestAfter in a row that are not.
  void Pace(long long openedSize) {
    const bool worthwhile = openedSize >= kWorthwhileBytes &&
                            static_cast<unsigned long long>(openedSize) < kIoBufferSize;
    notWorthwhileRun = worthwhile ? 0 : notWorthwhileRun + 1;
    if (worthwhile && !thread.Started()) {
      {
        // The caller is reading the file of its turn itself.
        std::lock_guard lock(mutex);
        if (next <= turn) next = turn + 1;
      }
      // Where no thread can be had, the files are read at their turn.
      (void)thread.Start([](void* self) { static_cast<Shared*>(self)->Run(); }, this);
    } else if (notWorthwhileRun >= kRestAfter && thread.Started()) {
      EndThread();
    }
  }
};

SourcePrefetch::Shared* SourcePrefetch::running_ = nullptr;

bool SourcePrefetch::Supported() { return CanTakeReadLeases() && HelperFilesSupported(); }

SourcePrefetch::SourcePrefetch() = default;

SourcePrefetch::~SourcePrefetch() { Stop(); }

void SourcePrefetch::Start(const std::vector<std::string>& names,
                           bool (*passedOver)(const std::string&)) {
  Stop();
  if (names.size() < kFewestNames || running_ != nullptr || !Supported()) return;
  shared_.reset(new (std::nothrow) Shared);
  if (!shared_) return;
  for (Slot& slot : shared_->slots) {
    if (!slot.buffer.Acquire()) {
      shared_.reset();
      return;
    }
  }
  shared_->names = &names;
  shared_->passedOver = passedOver;
  running_ = shared_.get();
}

void SourcePrefetch::Reached(std::size_t index) {
  if (!shared_) return;
  Shared& shared = *shared_;
  bool wake;
  {
    std::lock_guard lock(shared.mutex);
    if (index > shared.turn) shared.turn = index;
    // A file the thread has not come to by the caller's turn is still read
    // there, and the caller waits for it (Take): that costs the caller no
    // more than reading it, and keeps the thread's place in the list.
    if (shared.next < shared.turn) shared.next = shared.turn;
    for (Slot& slot : shared.slots) {
      if (slot.state == SlotState::kRead && slot.position < shared.turn) slot.Free();
    }
    wake = shared.MayReadNext();
  }
  // A wake-up that finds nothing to do costs the caller a system call for each
  // file; so the thread is woken only when it may read.
  if (wake) shared.changed.notify_one();
}

void SourcePrefetch::Stop() {
  if (!shared_) return;
  shared_->EndThread();
  if (running_ == shared_.get()) running_ = nullptr;
  shared_.reset();
}

bool SourcePrefetch::Take(const char* path, const FileVersion& opened, IoBuffer& buffer,
                          std::size_t& length) {
  if (running_ == nullptr) return false;
  Shared& shared = *running_;
  bool taken = false;
  bool wake = false;
  {
    std::unique_lock lock(shared.mutex);
    // The thread takes the files in order, so while it has not passed the
    // turn it is still to read the caller's file, or reading it.
    if (shared.thread.Started()) {
      shared.readEnded.wait(lock, [&shared] {
        const Slot* slot = shared.SlotAt(shared.turn);
        return slot != nullptr ? slot->state != SlotState::kReading : shared.next > shared.turn;
      });
    }
    Slot* slot = shared.SlotAt(shared.turn);
    if (slot != nullptr) {
      IoBuffer empty;
      if (slot->state == SlotState::kRead && (*shared.names)[shared.turn] == path &&
          slot->version == opened && ReadLeaseHeld(slot->file.get()) && empty.Acquire()) {
        buffer = std::exchange(slot->buffer, std::move(empty));
        length = slot->length;
        taken = true;
      }
      slot->Free();
      wake = shared.MayReadNext();
    }
  }
  if (wake) shared.changed.notify_one();
  shared.Pace(opened.size);
  return taken;
}

void SourcePrefetch::GiveBackFiles() {
  if (running_ == nullptr) return;
  Shared& shared = *running_;
  std::unique_lock lock(shared.mutex);
  shared.readEnded.wait(lock, [&shared] {
    for (const Slot& slot : shared.slots) {
      if (slot.state == SlotState::kReading) return false;
    }
    return true;
  });
  shared.DropRead();
}

}  // namespace vorl
