// The bytes a File has read and not handed out yet.
#pragma once

#include <cstddef>

#include "platform/io_buffer.h"
#include "platform/io_channel.h"
#include "platform/nntp_lines.h"

namespace vorl {

// The read buffer of a File and the window of its unread bytes. Each read
// lands in the back half of the buffer, with the unread bytes of the one
// before moved right in front of it, so that a reader's piece may run on
// across reads. Once a read has filled its room (a large file), the next one
// is begun on the channel's worker, into a spare buffer, while the caller
// takes these bytes.
class ReadSide {
 public:
  ReadSide() = default;
  ReadSide(ReadSide&& other) noexcept;
  ReadSide& operator=(ReadSide&& other) noexcept;
  ReadSide(const ReadSide&) = delete;
  ReadSide& operator=(const ReadSide&) = delete;
  ~ReadSide() = default;

  // The unread bytes, `length` of them at `data` (0 before the first read).
  void Peek(const char*& data, std::size_t& length) const {
    data = buffer_.data() + start_;
    length = end_ - start_;
  }
  void Consume(std::size_t count) { start_ += count; }
  void Unread(std::size_t count) { start_ -= count; }

  // The most unread bytes that Refill keeps: half the buffer, less the two
  // bytes that a raw article body may hold back at the end of a read.
  [[nodiscard]] std::size_t CarryLimit() const {
    return (buffer_ ? buffer_.capacity() / 2 : kIoBufferSize) - (nntp_ ? 2 : 0);
  }

  // Reads the next bytes behind the unread ones (at most CarryLimit() of
  // them), from `channel` or from what its worker read ahead. False at the end
  // of input, on a failed read (error() set) or when no buffer could be had
  // (ENOMEM); the unread bytes stay.
  [[nodiscard]] bool Refill(IoChannel& channel);

  // Takes `buffer`, of kIoBufferCapacity bytes, that holds the file's whole
  // content, `length` bytes at data() + kIoBufferSize, as if a Refill had read
  // them and the next had met the end of input. Only before the first Refill.
  void Adopt(IoBuffer buffer, std::size_t length);

  // The errno of a failed read, 0 while none has failed.
  [[nodiscard]] int error() const { return error_; }
  // Bytes that came in from the input so far (read or adopted), taken or not.
  [[nodiscard]] long long bytesRead() const { return bytesRead_; }

  // From now on the input is taken as raw article bodies (platform/nntp_lines.h):
  // the reader sees each line without its added dot, and the end of input at
  // the "." line that ends an article, until NextArticle. Before anything is
  // taken; what an Adopt put in is read so as well.
  void ReadNntpArticles();
  // After the end of an article: goes on with the bytes behind it and returns
  // true; false at the real end of input (or after a failed read).
  [[nodiscard]] bool NextArticle();

  // Forgets the unread bytes, what was read ahead and the end of input, as a
  // seek must. The buffers stay.
  void Drop();
  // Drop, and the buffers go back to their pool. The channel's worker must be
  // done with them (its channel closed).
  void Release();

 private:
  void BeginReadAhead(IoChannel& channel);
  // Filters the raw bytes behind the window into it; true when the window grew.
  bool FilterRaw(bool atEnd);

  IoBuffer buffer_;
  // The buffer that the worker reads into while `buffer_` is taken.
  IoBuffer spare_;
  bool readAhead_ = false;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  int error_ = 0;
  // Raw article bodies: the filter's state, the raw bytes right behind the
  // window that it has not taken yet, and whether the window ends at an
  // article's "." line.
  bool nntp_ = false;
  NntpLines lines_;
  std::size_t raw_ = 0;
  bool articleEnded_ = false;
  long long bytesRead_ = 0;
};

}  // namespace vorl
