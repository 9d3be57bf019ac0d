// What the source queue's threads and its caller share (platform/source_queue.cpp,
// platform/source_queue_workers.cpp); nothing else includes it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/io_buffer.h"
#include "platform/queue_file.h"
#include "platform/source_queue.h"
#include "platform/thread_handle.h"

namespace vorl {
struct SourceQueue::Shared {
  static constexpr int kWorkers = 4;
  // Entries, one per position, for the ones that can be ahead at once (an
  // entry is reused only once the turn has passed its position).
  static constexpr std::size_t kRing = 2 * kFilesAhead;
  static constexpr long long kClaiming = -1;     // bytes: the file is being opened
  static constexpr long long kUnknown = -1;      // size: not opened yet
  static constexpr long long kNoFile = -2;       // size: passed over, or it did not open
  static constexpr std::size_t kProbeFiles = 8;  // files one thread looks at after a rest
  // Room ahead worth waking an idle thread for: a wake-up costs about what
  // warming a small file does.
  static constexpr std::size_t kWakeFiles = kFilesAhead / 2;

  static bool Worthwhile(long long size) {
    return size >= kWorthwhileBytes && static_cast<unsigned long long>(size) < kIoBufferSize;
  }
  enum class Whole { kNone, kWanted, kReading, kRead };
  struct Entry {
    long long bytes = 0;  // claimed against kBytesAhead, or kClaiming
    long long size = kUnknown;
    bool starved = false;  // opened, but the bound left none of it to ask for
  };

  std::mutex mutex;
  std::condition_variable work;  // room ahead, a file to read whole, a rest or the end
  std::condition_variable done;  // bytes claimed, a read whole ended, the turn moved
  const std::vector<std::string>* names = nullptr;
  bool (*passedOver)(const std::string&) = nullptr;
  // The one cursor: the caller is at `turn`, `next` is the next file to warm.
  std::size_t turn = 0;
  std::size_t next = 1;
  // The opener has come to Take at the turn (the first file is the caller's).
  bool turnTaken = true;
  long long bytesAhead = 0;  // claimed, of files after the turn
  Entry entries[kRing];
  // The one file read whole: at the turn, or the one after it.
  Whole whole = Whole::kNone;
  std::size_t wholeAt = 0;
  std::size_t wholeFailed = static_cast<std::size_t>(-1);  // not asked for again
  bool readsWhole = false;
  IoBuffer buffer;
  std::size_t length = 0;
  FileVersion version;
  QueueFile wholeFile;
  // Pacing: files in a row on which reading ahead gained nothing.
  std::size_t fruitless = 0;
  bool resting = false;
  std::size_t restUntil = 0;  // the turn at which one thread looks again
  bool stopping = false;
  int idle = 0;
  int claimWaiters = 0;
  ThreadHandle threads[kWorkers];  // started and joined on the caller's thread

  Entry& At(std::size_t position) { return entries[position % kRing]; }
  bool MayWarmNext() const {
    return next < names->size() && next <= turn + kFilesAhead && bytesAhead < kBytesAhead;
  }
  bool WorthWaking() const {
    const std::size_t end = names->size();
    const std::size_t room = std::min(turn + kFilesAhead + 1, end) - std::min(next, end);
    return idle > 0 && MayWarmNext() && (room >= kWakeFiles || next + room >= end);
  }
  bool EarlierUnclaimed(std::size_t position) {
    for (std::size_t earlier = turn + 1; earlier < position; ++earlier) {
      if (At(earlier).bytes == kClaiming) return true;
    }
    return false;
  }
  // The turn's file is still to be read whole, or a read before it is ending.
  bool WholePending() const {
    return (whole == Whole::kWanted && wholeAt == turn) ||
           (whole == Whole::kReading && wholeAt <= turn);
  }
  void DropWhole() {
    whole = Whole::kNone;
    wholeFile.Close();
  }
  // Asks for the file that the opener comes to next to be read whole, unless
  // it is known to be of a size not worth it; returns whether it asked.
  bool WantWhole();
  // On a thread: reads the file asked for whole, then asks for the next.
  void ReadWhole(std::unique_lock<std::mutex>& lock);
  // On a thread: opens the file at `position`, claims its bytes in list
  // order, and asks for as many of them as the bound leaves.
  void Warm(std::size_t position, std::unique_lock<std::mutex>& lock);
  // A thread's loop: reads whole, warms, rests after kRestAfter fruitless files.
  void Run();
  // Makes the first `count` threads run, where they can be had.
  void StartThreads(int count);
  void JoinThreads();
  // Ends a rest: `count` threads look again, as if `fruitlessRun` files had
  // gained nothing.
  void Wake(int count, std::size_t fruitlessRun);
};

}  // namespace vorl
