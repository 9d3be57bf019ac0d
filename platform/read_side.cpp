#include "platform/read_side.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace vorl {

static_assert(kIoBufferCapacity / 2 == kIoBufferSize);

ReadSide::ReadSide(ReadSide&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      spare_(std::move(other.spare_)),
      readAhead_(std::exchange(other.readAhead_, false)),
      start_(std::exchange(other.start_, 0)),
      end_(std::exchange(other.end_, 0)),
      ended_(std::exchange(other.ended_, false)),
      error_(std::exchange(other.error_, 0)),
      nntp_(std::exchange(other.nntp_, false)),
      lines_(std::exchange(other.lines_, {})),
      raw_(std::exchange(other.raw_, 0)),
      articleEnded_(std::exchange(other.articleEnded_, false)),
      bytesRead_(std::exchange(other.bytesRead_, 0)) {}

ReadSide& ReadSide::operator=(ReadSide&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    spare_ = std::move(other.spare_);
    readAhead_ = std::exchange(other.readAhead_, false);
    start_ = std::exchange(other.start_, 0);
    end_ = std::exchange(other.end_, 0);
    ended_ = std::exchange(other.ended_, false);
    error_ = std::exchange(other.error_, 0);
    nntp_ = std::exchange(other.nntp_, false);
    lines_ = std::exchange(other.lines_, {});
    raw_ = std::exchange(other.raw_, 0);
    articleEnded_ = std::exchange(other.articleEnded_, false);
    bytesRead_ = std::exchange(other.bytesRead_, 0);
  }
  return *this;
}

bool ReadSide::Refill(IoChannel& channel) {
  // Where memory is short, a small buffer does, with shorter pieces.
  if (!buffer_ && !buffer_.AcquireAny()) {
    error_ = ENOMEM;
    return false;
  }
  if (articleEnded_) return false;
  // Raw bytes of an article body that are there already come first: those
  // behind an article's end, or all that an Adopt put in.
  if (raw_ > 0 && FilterRaw(ended_)) return true;
  for (;;) {
    if (articleEnded_ || ended_ || error_ != 0) return false;
    // The raw bytes held back (a dot at a line start, at most two) move
    // along behind the unread ones, so that the next bytes follow them.
    const std::size_t unread = end_ - start_;
    const std::size_t carried = unread + raw_;
    const std::size_t readSize = buffer_.capacity() / 2;
    const std::size_t start = readSize - carried;
    IoOutcome outcome;
    if (readAhead_) {
      readAhead_ = false;
      outcome = channel.TakeRead();
      std::memcpy(spare_.data() + start, buffer_.data() + start_, carried);
      std::swap(buffer_, spare_);
    } else {
      char* buffer = buffer_.data();
      std::memmove(buffer + start, buffer + start_, carried);
      outcome = channel.Read(buffer + readSize, readSize);
    }
    start_ = start;
    end_ = start + unread;
    if (outcome.error != 0) {
      error_ = outcome.error;
      return false;
    }
    bytesRead_ += static_cast<long long>(outcome.count);
    if (outcome.count == 0) {
      ended_ = true;
      return nntp_ && raw_ > 0 && FilterRaw(true);
    }
    // A read that filled its room means a large file: the next read goes on
    // while these bytes are taken.
    if (outcome.count == kIoBufferSize) BeginReadAhead(channel);
    if (!nntp_) {
      end_ += outcome.count;
      return true;
    }
    raw_ += outcome.count;
    if (FilterRaw(false)) return true;
  }
}

bool ReadSide::FilterRaw(bool atEnd) {
  char* raw = buffer_.data() + end_;
  const NntpStep step = FilterNntpLines(raw, raw_, atEnd, lines_);
  // What the filter did not take stays right behind the bytes it kept.
  std::memmove(raw + step.kept, raw + step.used, raw_ - step.used);
  end_ += step.kept;
  raw_ -= step.used;
  articleEnded_ = step.articleEnded;
  return step.kept > 0;
}

void ReadSide::ReadNntpArticles() {
  nntp_ = true;
  raw_ = end_ - start_;
  end_ = start_;
}

bool ReadSide::NextArticle() {
  if (!articleEnded_) return false;
  articleEnded_ = false;
  return raw_ > 0 || (!ended_ && error_ == 0);
}

void ReadSide::Adopt(IoBuffer buffer, std::size_t length) {
  buffer_ = std::move(buffer);
  start_ = kIoBufferSize;
  end_ = start_ + length;
  ended_ = true;
  bytesRead_ += static_cast<long long>(length);
}

void ReadSide::BeginReadAhead(IoChannel& channel) {
  // Only a large buffer reads ahead, and only into one as large as itself.
  if (buffer_.capacity() != kIoBufferCapacity || !spare_.Acquire()) return;
  readAhead_ = channel.BeginRead(spare_.data() + kIoBufferSize, kIoBufferSize);
  if (!readAhead_) spare_.Release();
}

void ReadSide::Drop() {
  // The worker may still be reading into the spare buffer: the channel waits
  // for it before its next call, and no refill takes those bytes now.
  readAhead_ = false;
  start_ = end_ = 0;
  ended_ = false;
  lines_ = {};
  raw_ = 0;
  articleEnded_ = false;
}

void ReadSide::Release() {
  Drop();
  error_ = 0;
  buffer_.Release();
  spare_.Release();
}

}  // namespace vorl
