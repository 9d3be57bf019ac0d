// The writes a File gathers before they reach the system.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/io_buffer.h"
#include "platform/io_channel.h"

namespace vorl {

// Bytes of the room that WriteSpace gives at most: the block of the file's
// own that gathers writes where memory is short holds this many (the most
// that the body decoder asks for at a time).
constexpr std::size_t kWriteSpaceLimit = 8192;

// The gathered writes of a File. Until Gather() or Space() they go straight
// to the channel; from then on into a buffer of kIoBufferSize bytes (where
// Space() began it and memory is short, into a smaller one, down to a block
// of the side's own), which is passed on whole when the next write does not
// fit. Between two large buffers the full one is written by the channel's
// worker while the caller fills the other; its failure is reported by the
// next call that passes bytes on.
class WriteSide {
 public:
  WriteSide() = default;
  WriteSide(WriteSide&& other) noexcept;
  WriteSide& operator=(WriteSide&& other) noexcept;
  WriteSide(const WriteSide&) = delete;
  WriteSide& operator=(const WriteSide&) = delete;
  ~WriteSide() = default;

  // Gathers the writes from now on in a large buffer. Returns false, and
  // writes stay direct, where none could be had (and Space was not called).
  bool Gather();

  // Writes all `length` bytes; 0 or errno (of this write or of one passed on
  // before it).
  [[nodiscard]] int Write(IoChannel& channel, const void* data, std::size_t length);
  // Room for `size` bytes (at most kWriteSpaceLimit) at the end of the
  // gathered ones, passing those on first where they leave too little; writes
  // are gathered from now on, in whatever buffer can be had. Returns the
  // room, or nullptr with `error` set when passing on failed.
  [[nodiscard]] char* Space(IoChannel& channel, std::size_t size, int& error);
  // Counts `size` bytes put at the last Space as gathered.
  void Commit(std::size_t size) { pending_ += size; }
  // Bytes from the place that the last Space gave to the end of the buffer in
  // hand, at least the `size` asked for there; valid until the next call that
  // passes bytes on. All of them may be written at once: what is written
  // beyond the bytes committed stays where it is, at the start of the room
  // that the next Space gives, unless that Space finds less room than it was
  // asked for and passes the buffer on.
  [[nodiscard]] std::size_t SpaceLeft() const { return Capacity() - pending_; }

  // Passes the gathered bytes on, then writes all `length` bytes straight
  // from `data`, and waits until every one has arrived: for bytes that are in
  // one piece in memory already, where a copy into the buffer gains nothing.
  // Returns 0 or the errno of the first failure since the last report.
  [[nodiscard]] int WriteThrough(IoChannel& channel, const void* data, std::size_t length);

  // Passes the gathered bytes on and waits until every one has arrived.
  // Returns 0 or the errno of the first failure since the last report.
  [[nodiscard]] int Flush(IoChannel& channel);

  // Forgets what is gathered and gives the buffers back to their pool. The
  // channel's worker must be done with them (its channel closed).
  void Release();

 private:
  // The buffer in hand and how much it gathers.
  [[nodiscard]] char* Room() { return buffer_ ? buffer_.data() : fallback_.data(); }
  [[nodiscard]] std::size_t Capacity() const {
    return buffer_ ? std::min(buffer_.capacity(), kIoBufferSize) : fallback_.size();
  }
  // Passes the full buffer on, behind the caller where it can.
  [[nodiscard]] int PassOn(IoChannel& channel);

  IoBuffer buffer_;
  // The buffer the worker writes from while `buffer_` fills.
  IoBuffer spare_;
  std::size_t pending_ = 0;
  bool gathering_ = false;
  std::array<char, kWriteSpaceLimit> fallback_;
};

}  // namespace vorl
