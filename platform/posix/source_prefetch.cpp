// One reading thread takes the files after the caller's turn one at a time, in
// list order, at most kFilesAhead ahead, each into a buffer of its own slot: it
// opens the file, checks that it is a regular file that fits a read's room and
// has not changed lately, reads it to its end and closes it. The caller's opener
// compares the version it finds with the one read, and takes the slot's buffer
// in exchange for an empty one from the pool, which only the caller's thread
// uses.
//
// Why a file that has not changed for kSettledSeconds before its read is the
// one the caller would read, if its version is the same at the caller's turn:
// the clock is read before the file's status, so its change time C lies at
// least kSettledSeconds before that status was taken. A write after that
// stamps the file with the time of the write, less at most a clock tick and
// cut down to the file system's step (two seconds at most, as on FAT): still
// later than C, since kSettledSeconds exceeds step and tick together, so the
// version at the turn differs. (A system clock set back by more than that
// during the run is the one case this cannot see.)
#include "platform/source_prefetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <new>
#include <utility>

#include "platform/descriptor.h"
#include "platform/posix/file_version.h"
#include "platform/system_io.h"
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
};

// Whether the change time in `status` lies at least kSettledSeconds before `now`.
bool Settled(const struct stat& status, const timespec& now) {
  const long long settledUntil =
      static_cast<long long>(status.st_ctim.tv_sec) + SourcePrefetch::kSettledSeconds;
  const long long nowSeconds = static_cast<long long>(now.tv_sec);
  return settledUntil < nowSeconds ||
         (settledUntil == nowSeconds && status.st_ctim.tv_nsec <= now.tv_nsec);
}

// Reads the file at `path` to its end into `room` (`roomSize` bytes) and sets
// `length` and `version`. False, with nothing promised, where the file is not
// a settled regular file shorter than the room, or any call fails.
bool ReadWhole(const char* path, char* room, std::size_t roomSize, std::size_t& length,
               FileVersion& version) {
  timespec now;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  // Non-blocking, so that a name that has turned into a FIFO cannot hold the
  // thread; only a regular file is read, with blocking reads as the caller's.
  Descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (!file.IsOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < 0 || static_cast<unsigned long long>(status.st_size) >= roomSize ||
      !Settled(status, now) || ::fcntl(file.get(), F_SETFL, 0) != 0) {
    return false;
  }
  std::size_t total = 0;
  for (;;) {
    const IoOutcome outcome = ReadSome(file.get(), room + total, roomSize - total);
    if (outcome.error != 0) return false;
    if (outcome.count == 0) break;
    total += outcome.count;
    // Grown past its room since its length was told.
    if (total == roomSize) return false;
  }
  if (total != static_cast<std::size_t>(status.st_size)) return false;
  length = total;
  version = VersionOf(status);
  return true;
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
      const bool whole = ReadWhole(name.c_str(), slot.buffer.data() + kIoBufferSize, kIoBufferSize,
                                   slot.length, slot.version);
      lock.lock();
      // A file not read, or one the caller went past while it was read, leaves
      // nothing to take: the caller reads it at its turn, or has done so.
      slot.state = whole && position >= turn ? SlotState::kRead : SlotState::kFree;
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
    stopping = false;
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

bool SourcePrefetch::Supported() { return true; }

SourcePrefetch::SourcePrefetch() = default;

SourcePrefetch::~SourcePrefetch() { Stop(); }

void SourcePrefetch::Start(const std::vector<std::string>& names,
                           bool (*passedOver)(const std::string&)) {
  Stop();
  if (names.size() < kFewestNames || running_ != nullptr) return;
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
      if (slot.state == SlotState::kRead && slot.position < shared.turn) {
        slot.state = SlotState::kFree;
      }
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
          slot->version == opened && empty.Acquire()) {
        buffer = std::exchange(slot->buffer, std::move(empty));
        length = slot->length;
        taken = true;
      }
      slot->state = SlotState::kFree;
      wake = shared.MayReadNext();
    }
  }
  if (wake) shared.changed.notify_one();
  shared.Pace(opened.size);
  return taken;
}

}  // namespace vorl
