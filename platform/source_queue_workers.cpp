// The queue's threads take the files after the caller's turn from one cursor,
// in list order: each opens its file (a regular file only, QueueFile) and asks
// the system to bring it into the cache, its bytes counted against
// kBytesAhead from before the request until the caller comes to the file,
// and claimed in list order, so that what the bound allows goes to the files
// the caller meets first. Several threads keep the opens, which wait for the
// disk when the inode is not cached, from queueing behind one another. The
// file of the turn (or the one after it, once the turn's is taken) is also
// read whole into the one buffer by the first thread free, under a read lease,
// and stays open with its lease until the opener takes it or it is dropped.
//
// Why a file read under a lease that is unbroken at the turn is the one the
// caller would read: the lease cannot be had while the file is open for
// writing anywhere (a writable shared mapping holds it so), and the system
// breaks it at any later open for writing or truncation, before that can
// change a byte. File times cannot show that: a write through a shared
// mapping to a page already dirty changes neither, and a file system that
// takes the change time from the modification time lets `touch -d` put both
// back. The versions are still compared, as another file may have come under
// the name.
#include <algorithm>
#include <mutex>

#include "platform/source_queue_shared.h"

namespace vorl {

// Asks for the file that the opener comes to next to be read whole, unless
// it is known to be of a size not worth it. Returns whether it asked.
bool SourceQueue::Shared::WantWhole() {
  const std::size_t at = turnTaken ? turn + 1 : turn;
  if (!readsWhole || resting || stopping || whole != Whole::kNone || at >= names->size() ||
      at == wholeFailed || !threads[0].Started() ||
      (at < next && At(at).size != kUnknown && !Worthwhile(At(at).size)) ||
      passedOver((*names)[at])) {
    return false;
  }
  whole = Whole::kWanted;
  wholeAt = at;
  return true;
}

void SourceQueue::Shared::ReadWhole(std::unique_lock<std::mutex>& lock) {
  whole = Whole::kReading;
  const std::size_t at = wholeAt;
  lock.unlock();
  long long size;
  const bool read = wholeFile.Open((*names)[at].c_str(), size) &&
                    wholeFile.ReadWhole(buffer.data() + kIoBufferSize, kIoBufferSize,
                                        kSettledSeconds, length, version);
  lock.lock();
  // One read while the run waits for descriptors gives its own back.
  if (read && at >= turn && !stopping && !HelperFilesWanted()) {
    whole = Whole::kRead;
  } else {
    DropWhole();
    if (!read) wholeFailed = at;
    if (WantWhole()) work.notify_one();
  }
  done.notify_all();
}

// Opens the file at `position`, claims its bytes in list order, and asks for
// as many of them as the bound leaves.
void SourceQueue::Shared::Warm(std::size_t position, std::unique_lock<std::mutex>& lock) {
  At(position) = {kClaiming, kUnknown};
  lock.unlock();
  QueueFile file;
  long long size = 0;
  const bool opened = file.Open((*names)[position].c_str(), size);
  lock.lock();
  ++claimWaiters;
  done.wait(lock, [&] { return stopping || position <= turn || !EarlierUnclaimed(position); });
  --claimWaiters;
  long long asked = 0;
  if (position > turn) {
    asked = stopping ? 0 : std::clamp(kBytesAhead - bytesAhead, 0LL, opened ? size : 0);
    bytesAhead += asked;
    At(position) = {asked, opened ? size : kNoFile, !stopping && opened && size > 0 && asked == 0};
    // Threads take positions before the claims ahead of them are counted, so
    // one may come to a file only to find the bound full. Such files at the
    // end of those taken are given back, to be taken again once the caller's
    // progress makes room, as if no thread had come to them yet.
    while (next > turn + 1 && At(next - 1).starved) At(--next) = {};
  }
  if (claimWaiters > 0) done.notify_all();
  lock.unlock();
  // A file in the cache already needs nothing: its bytes are given back.
  const bool cached = asked > 0 && asked == size && file.IsCached();
  if (!cached) file.Warm(asked);
  lock.lock();
  fruitless = cached && !(readsWhole && Worthwhile(size)) ? fruitless + 1 : 0;
  if (cached && position > turn) {
    bytesAhead -= asked;
    At(position).bytes = 0;
  }
}

void SourceQueue::Shared::Run() {
  std::unique_lock lock(mutex);
  for (;;) {
    if (!resting && fruitless >= kRestAfter) {
      resting = true;
      restUntil = turn + kRestFiles;
      if (whole == Whole::kWanted) whole = Whole::kNone;
      work.notify_all();
      done.notify_all();
    }
    ++idle;
    work.wait(lock,
              [this] { return stopping || resting || whole == Whole::kWanted || MayWarmNext(); });
    --idle;
    if (stopping || resting) return;
    if (whole == Whole::kWanted) {
      ReadWhole(lock);
    } else if (const std::size_t position = next++; passedOver((*names)[position])) {
      At(position) = {0, kNoFile};
    } else {
      Warm(position, lock);
    }
  }
}

void SourceQueue::Shared::StartThreads(int count) {
  for (int i = 0; i < count; ++i) {
    // Where no thread can be had, the files are read at their turn.
    if (!threads[i].Started()) {
      (void)threads[i].Start([](void* self) { static_cast<Shared*>(self)->Run(); }, this);
    }
  }
}
void SourceQueue::Shared::JoinThreads() {
  for (ThreadHandle& thread : threads) thread.Join();
}
// Ends a rest: `count` threads look again, as if `fruitlessRun` files had
// gained nothing.
void SourceQueue::Shared::Wake(int count, std::size_t fruitlessRun) {
  JoinThreads();  // the threads that rest have ended or are about to
  {
    std::lock_guard lock(mutex);
    resting = false;
    fruitless = fruitlessRun;
  }
  StartThreads(count);
  std::lock_guard lock(mutex);
  if (WantWhole()) work.notify_one();
}

}  // namespace vorl
