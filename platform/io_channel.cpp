/*
 * Keeps the caller and the worker off the handle at the same time. BeginRead and BeginWrite start
 * a call and note its kind in inProgress_; the next use of the channel settles it, storing the
 * outcome under that kind. TakeRead and TakeWriteError then hand the stored outcome out once and
 * reset it.
 */
#include "platform/io_channel.h"

#include <new>
#include <utility>

#include "platform/io_thread.h"

namespace vorl {

// Defined here, where IoThread is a complete type, as the unique_ptr needs to delete it.
IoChannel::IoChannel() = default;

IoChannel::IoChannel(OwnedHandle handle) : handle_(std::move(handle)) {}

IoChannel::IoChannel(IoChannel&& other) noexcept = default;

IoChannel& IoChannel::operator=(IoChannel&& other) noexcept = default;

IoChannel::~IoChannel() { Close(); }

void IoChannel::Settle() {
  // A moved-from channel has no worker left to wait for.
  if (inProgress_ == Call::kNone || !worker_) return;
  const IoOutcome outcome = worker_->Wait();
  if (inProgress_ == Call::kRead) {
    readOutcome_ = outcome;
  } else if (writeError_ == 0) {
    // The first failure stays until it is taken: ENOSPC followed by EIO is reported as ENOSPC.
    writeError_ = outcome.error;
  }
  // Wait gives the same outcome on every call, so without this an error already taken would come
  // back.
  inProgress_ = Call::kNone;
}

OsHandle IoChannel::Settled() {
  Settle();
  return handle_.get();
}

IoOutcome IoChannel::Read(char* data, std::size_t length) {
  return ReadSome(Settled(), data, length);
}

int IoChannel::Write(const char* data, std::size_t length) {
  return WriteAll(Settled(), data, length);
}

bool IoChannel::ReadyWorker() {
  Settle();
  if (worker_) return true;
  worker_.reset(new (std::nothrow) IoThread);
  if (worker_ && !worker_->Start()) worker_.reset();
  return worker_ != nullptr;
}

bool IoChannel::BeginRead(char* data, std::size_t length) {
  if (!ReadyWorker()) return false;
  worker_->BeginRead(handle_.get(), data, length);
  inProgress_ = Call::kRead;
  return true;
}

bool IoChannel::BeginWrite(const char* data, std::size_t length) {
  if (!ReadyWorker()) return false;
  worker_->BeginWrite(handle_.get(), data, length);
  inProgress_ = Call::kWrite;
  return true;
}

IoOutcome IoChannel::TakeRead() {
  Settle();
  return std::exchange(readOutcome_, IoOutcome{});
}

int IoChannel::TakeWriteError() {
  Settle();
  return std::exchange(writeError_, 0);
}

int IoChannel::Close() {
  Settle();
  worker_.reset();
  inProgress_ = Call::kNone;
  readOutcome_ = IoOutcome{};
  writeError_ = 0;
  return handle_.Close();
}

}  // namespace vorl
