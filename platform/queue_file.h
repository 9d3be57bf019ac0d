// The files that the source queue's threads hold, and the descriptors they take.
#pragma once

#include <cstddef>

#include "platform/handle.h"
#include "platform/source_queue.h"

namespace vorl {

// A source file that a thread of the queue has open for reading. It opens only
// what the run itself would open, and never takes a descriptor the run needs:
// a name is opened only once it is known to be a regular file, with no moment
// in which it could be a FIFO or a device; a descriptor is kept only while
// the process is well below its limit, and none is opened while a
// HelperFilesPause lives.
class QueueFile {
 public:
  QueueFile() = default;
  QueueFile(const QueueFile&) = delete;
  QueueFile& operator=(const QueueFile&) = delete;
  // Closes it, as Close does.
  ~QueueFile() { Close(); }

  // Opens `path` (a link followed) by the rules above, closing what this held,
  // and sets `size`. False, with nothing open, where it is gone, is not a
  // regular file, cannot be opened or the rules forbid it.
  [[nodiscard]] bool Open(const char* path, long long& size);
  // Closes it and gives its descriptor back; closing twice does nothing.
  void Close();

  // Asks the system to bring its first `bytes` bytes into the cache.
  void Warm(long long bytes) const;
  // True where its first byte is in the cache already.
  [[nodiscard]] bool IsCached() const;

  // Takes a read lease on it, then reads it to its end into `room` (`roomSize`
  // bytes) and sets `length` and `version`. False where no lease can be had,
  // it changed within `settledSeconds` before the read, its size is not
  // worth a read (SourceQueue::kWorthwhileBytes) or does not fit, or a call
  // fails; the file stays open either way (Close drops it).
  [[nodiscard]] bool ReadWhole(char* room, std::size_t roomSize, long long settledSeconds,
                               std::size_t& length, FileVersion& version) const;
  // True while the lease that ReadWhole took is held and unbroken.
  [[nodiscard]] bool LeaseHeld() const;

 private:
  OwnedHandle file_;
};

// True while an open of the run waits for the descriptors that the queue's
// threads hold (a HelperFilesPause lives): a file held for later is given up.
[[nodiscard]] bool HelperFilesWanted();

}  // namespace vorl
