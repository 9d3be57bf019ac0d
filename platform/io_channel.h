// The one way a File's bytes reach its handle.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/handle.h"
#include "platform/os.h"

namespace vorl {

class IoThread;

// The handle of one File and the one worker thread that may move its bytes
// while the caller goes on. Every use of the handle, on the caller's side
// or the worker's, goes through here, and each first waits for the worker's
// call in progress: so one system call at a time runs on the handle,
// whatever the order in which the file is read, written, sought and closed.
// The worker is made when a call is first begun on it.
class IoChannel {
 public:
  IoChannel();
  explicit IoChannel(OwnedHandle handle);
  IoChannel(IoChannel&& other) noexcept;
  IoChannel& operator=(IoChannel&& other) noexcept;
  IoChannel(const IoChannel&) = delete;
  IoChannel& operator=(const IoChannel&) = delete;
  // Waits for the worker's call in progress, then closes the handle.
  ~IoChannel();

  [[nodiscard]] bool IsOpen() const { return handle_.IsOpen(); }

  // The handle, once the worker is idle, for a call made by the caller.
  [[nodiscard]] OsHandle Settled();

  // One read (ReadSome) or a whole write (WriteAll) made here and now.
  [[nodiscard]] IoOutcome Read(char* data, std::size_t length);
  [[nodiscard]] int Write(const char* data, std::size_t length);

  // The same, begun on the worker. `data` must stay untouched until the
  // outcome is taken (TakeRead, TakeWriteError) or the channel is closed.
  // Return false, having begun nothing, where no worker can be had.
  [[nodiscard]] bool BeginRead(char* data, std::size_t length);
  [[nodiscard]] bool BeginWrite(const char* data, std::size_t length);

  // The outcome of the read begun last, once it is done.
  [[nodiscard]] IoOutcome TakeRead();
  // The errno of the first write begun on the worker that failed since the
  // last call, or 0; waits for the one in progress.
  [[nodiscard]] int TakeWriteError();

  // Waits for the worker, ends it and closes the handle. Returns 0 or the
  // errno of close; closing a closed channel does nothing. A write failure
  // not taken yet is dropped: take it first.
  int Close();

 private:
  enum class Call { kNone, kRead, kWrite };
  // Waits for the call in progress, if any, and keeps its outcome.
  void Settle();
  // Settles, and makes the worker where there is none yet; false when the
  // system has no thread to give.
  bool ReadyWorker();

  // Declared before the handle: a channel moved onto another ends that
  // one's worker before it closes that one's handle.
  std::unique_ptr<IoThread> worker_;
  OwnedHandle handle_;
  Call inProgress_ = Call::kNone;
  IoOutcome readOutcome_;
  int writeError_ = 0;
};

}  // namespace vorl
