// The source queue as its caller and the opener see it; its threads are in
// platform/source_queue_workers.cpp.
#include "platform/source_queue.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

#include "platform/os.h"
#include "platform/source_queue_shared.h"

namespace vorl {

SourceQueue::Shared* SourceQueue::running_ = nullptr;

bool SourceQueue::Supported() { return QueueCanWarm(); }

bool SourceQueue::ReadsWhole() { return QueueCanWarm() && QueueCanLease(); }

SourceQueue::SourceQueue() = default;

SourceQueue::~SourceQueue() { Stop(); }

void SourceQueue::Start(const std::vector<std::string>& names,
                        bool (*passedOver)(const std::string&)) {
  Stop();
  if (names.size() < kFewestNames || running_ != nullptr || !Supported()) return;
  shared_.reset(new (std::nothrow) Shared);
  if (!shared_) return;
  shared_->names = &names;
  shared_->passedOver = passedOver;
  // Where no buffer can be had, files are only warmed.
  shared_->readsWhole = ReadsWhole() && shared_->buffer.Acquire();
  shared_->StartThreads(Shared::kWorkers);
  if (!shared_->threads[0].Started()) {
    shared_.reset();
    return;
  }
  running_ = shared_.get();
}

void SourceQueue::Reached(std::size_t index) {
  if (!shared_) return;
  Shared& shared = *shared_;
  bool wake;
  bool probe = false;
  bool allThreads = false;
  {
    std::lock_guard lock(shared.mutex);
    // The files up to `index` are the caller's now: their bytes no longer
    // count as ahead (one still being opened counts itself out).
    for (std::size_t at = shared.turn + 1; at <= index && at < shared.next; ++at) {
      shared.bytesAhead -= std::max(shared.At(at).bytes, 0LL);
    }
    if (index > shared.turn) shared.turnTaken = false;
    shared.turn = std::max(shared.turn, index);
    // Files the threads never came to are not known.
    for (; shared.next <= shared.turn; ++shared.next) shared.At(shared.next) = {};
    // A file read whole that the caller went past is dropped; one asked for
    // and not begun is asked for anew.
    if (shared.whole == Shared::Whole::kRead && shared.wholeAt < shared.turn) shared.DropWhole();
    if (shared.whole == Shared::Whole::kWanted && shared.wholeAt < shared.turn)
      shared.whole = Shared::Whole::kNone;
    wake = shared.WantWhole() || shared.WorthWaking();
    if (shared.claimWaiters > 0) shared.done.notify_all();
    if (shared.resting) {
      probe = shared.turn >= shared.restUntil && shared.next < shared.names->size();
    } else {
      allThreads = shared.fruitless == 0 && !shared.threads[Shared::kWorkers - 1].Started();
    }
  }
  if (wake) shared.work.notify_one();
  if (probe) {
    shared.Wake(1, kRestAfter - Shared::kProbeFiles);
  } else if (allThreads) {
    shared.StartThreads(Shared::kWorkers);
  }
}

void SourceQueue::Stop() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->work.notify_all();
  shared_->done.notify_all();
  shared_->JoinThreads();
  if (running_ == shared_.get()) running_ = nullptr;
  shared_.reset();
}

bool SourceQueue::Take(const char* path, const FileVersion& opened, IoBuffer& buffer,
                       std::size_t& length) {
  if (running_ == nullptr) return false;
  Shared& shared = *running_;
  bool taken = false;
  bool wake;
  bool comeBack;
  {
    std::unique_lock lock(shared.mutex);
    shared.done.wait(lock, [&shared] { return !shared.WholePending(); });
    if (shared.whole == Shared::Whole::kRead && shared.wholeAt == shared.turn) {
      IoBuffer empty;
      if ((*shared.names)[shared.turn] == path && shared.version == opened &&
          shared.wholeFile.LeaseHeld() && empty.Acquire()) {
        buffer = std::exchange(shared.buffer, std::move(empty));
        length = shared.length;
        taken = true;
      }
      shared.DropWhole();
    }
    shared.turnTaken = true;
    // A file worth reading whole gains from the threads, so they come back.
    const bool worthwhile = shared.readsWhole && Shared::Worthwhile(opened.size);
    if (worthwhile) shared.fruitless = 0;
    comeBack = worthwhile && shared.resting;
    wake = shared.WantWhole();
  }
  if (wake) shared.work.notify_one();
  if (comeBack) shared.Wake(Shared::kWorkers, 0);
  return taken;
}

void SourceQueue::GiveBackFiles() {
  if (running_ == nullptr) return;
  Shared& shared = *running_;
  std::unique_lock lock(shared.mutex);
  shared.done.wait(lock, [&shared] { return shared.whole != Shared::Whole::kReading; });
  if (shared.whole == Shared::Whole::kRead) shared.DropWhole();
}

}  // namespace vorl
