// The part-info file lists the ranges of a posting still missing, one line
// "first,last\r\n" each, positions counted from 1, in ascending order. AddPart
// cuts a received part out of that list. The new list goes to a temporary file
// that replaces the old one in one atomic rename, and only when it was written
// whole: at every moment there is exactly one complete record.
//
// The list is rewritten for every part, and a posting whose parts arrive out
// of order has a line for each gap: thousands of lines, read and written
// thousands of times. So the list is read where it lies in the read buffer,
// and the lines that the cut leaves as they are, those before it and those
// after it, are passed on as runs of bytes. Only the lines that the cut
// changes, or that are not written the way this program writes them, are
// read and formed one by one, by the line rules of ReadLine; the bytes of the
// new list are the same either way.
#include "parts/add_part.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "decode/decimal.h"
#include "decode/read_line.h"
#include "driver/decode_state.h"
#include "parts/part_info_file.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/io_buffer.h"
#include "platform/names.h"

namespace vorl {
namespace {

// The new list as it is written to the temporary part file.
//
// Gathered writes go out a buffer of kIoBufferSize bytes at a time, and a
// write that failed shows at the next full buffer. A run of lines is therefore
// handed over cut where a line would first overflow the buffer, so that every
// buffer holds the same lines, and a failure shows after the same line, as
// when each line is written alone.
class NewList {
 public:
  NewList(File& file, bool gathered) : file_(file), gathered_(gathered) {}

  // Writes `length` bytes of whole lines (`lineCount` of them), each ended by
  // a line feed. After the first failed write nothing more is written, but
  // the lines still count.
  void WriteLines(const char* text, std::size_t length, int lineCount) {
    lineCount_ += lineCount;
    if (error_ != 0) return;
    if (!gathered_) {
      error_ = file_.Write(text, length);
      return;
    }
    while (length > 0 && error_ == 0) {
      std::size_t take = TakeFitting(text, std::min(length, kIoBufferSize - fill_));
      // Not even one line fits: its write passes the buffer on, and it goes
      // into the next with the lines that fit there too.
      if (take == 0) take = TakeFitting(text, length);
      // Every line has its line feed; were one longer than a buffer, it would
      // go in pieces.
      if (take == 0) take = std::min(length, kIoBufferSize - 1);
      error_ = file_.Write(text, take);
      fill_ = fill_ + take > kIoBufferSize ? take : fill_ + take;
      text += take;
      length -= take;
    }
  }

  [[nodiscard]] int lineCount() const { return lineCount_; }
  [[nodiscard]] int error() const { return error_; }

 private:
  // The whole lines at `text` within `room` bytes and short of a full buffer,
  // which Write would write directly instead of gathering.
  static std::size_t TakeFitting(const char* text, std::size_t room) {
    room = std::min(room, kIoBufferSize - 1);
    const std::size_t lineFeed = std::string_view(text, room).rfind('\n');
    return lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
  }

  File& file_;
  bool gathered_;
  std::size_t fill_ = 0;  // bytes in the file's buffer of gathered writes
  int lineCount_ = 0;
  int error_ = 0;  // errno of the first failed write
};

void WriteRange(NewList& list, long long first, long long last) {
  char line[kRangeLineCapacity];
  list.WriteLines(line, FormatRangeLine(line, first, last), 1);
}

// Writes what is left of the missing range first..last once begin..end has
// arrived. Returns true once the ranges from here on lie after the part.
bool CutRange(NewList& list, long long first, long long last, long long begin, long long end) {
  if (first < begin) {
    if (last < begin) {
      WriteRange(list, first, last);
    } else if (last <= end) {
      WriteRange(list, first, begin - 1);
    } else {
      WriteRange(list, first, begin - 1);
      WriteRange(list, end + 1, last);
    }
    return false;
  }
  if (first == begin) {
    if (last < end) return false;
    if (last > end) WriteRange(list, end + 1, last);
    return true;
  }
  if (first > end) {
    WriteRange(list, first, last);
    return true;
  }
  if (last <= end) return false;
  WriteRange(list, end + 1, last);
  return true;
}

int ReportCorruptLine(const char* line, int result) {
  Print("Corrupt part-info file (%s)\r\n", line);
  ++decodeState.errorCount;
  return result;
}

int ReportNotReplaced(const char* partInfoPath, const char* temporaryPath, int error) {
  RemoveUnlessDirectory(temporaryPath);
  Print("AddPart: Cannot replace part-info file (%s) [reason: %d]\r\n", partInfoPath, error);
  ++decodeState.errorCount;
  return kAddPartNotReplaced;
}

// Length of the piece that ReadLine reads next from the buffered bytes at
// `text` (`size` bytes): up to and with the first line feed, or
// kPartInfoLineBound - 1 bytes. 0 when the buffered bytes end first: then only
// reading on tells where the piece ends.
std::size_t BufferedPieceLength(const char* text, std::size_t size) {
  constexpr auto kLongestPiece = static_cast<std::size_t>(kPartInfoLineBound - 1);
  if (const void* lineFeed = std::memchr(text, '\n', std::min(size, kLongestPiece))) {
    return static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text) + 1;
  }
  return size >= kLongestPiece ? kLongestPiece : 0;
}

// The line of a piece, as ReadLine cuts it: at the first zero byte, then
// before a final line feed, then at the last carriage return.
std::size_t LineLengthOfPiece(const char* piece, std::size_t pieceLength) {
  const void* zero = std::memchr(piece, '\0', pieceLength);
  std::size_t length = zero != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(zero) - piece)
                           : pieceLength;
  if (zero == nullptr && length > 0 && piece[length - 1] == '\n') --length;
  if (const std::size_t carriageReturn = std::string_view(piece, length).rfind('\r');
      carriageReturn != std::string_view::npos) {
    length = carriageReturn;
  }
  return length;
}

// One pass over the part-info file: the part begin..end is cut out of each
// line in turn until the ranges lie after it, and the rest is copied.
class ListCut {
 public:
  ListCut(NewList& list, long long begin, long long end) : list_(list), begin_(begin), end_(end) {}

  // Takes the whole pieces among the buffered bytes at `text` (`size` bytes)
  // and returns how many bytes they hold. Stops early after a corrupt line or
  // a failed write.
  std::size_t TakeBuffered(const char* text, std::size_t size) {
    std::size_t at = 0;
    // Lines that stay as they are wait in [runStart, at) for one write.
    std::size_t runStart = 0;
    int runLines = 0;
    auto passOnRun = [&] {
      if (runLines > 0) list_.WriteLines(text + runStart, at - runStart, runLines);
      runLines = 0;
      return list_.error() == 0;
    };
    while (at < size) {
      if (copying_) {
        const std::size_t run = MeasureVerbatimLines(text + at, size - at, runLines);
        at += run;
        if (run > 0) continue;
      } else {
        long long first;
        long long last;
        if (const std::size_t length = ReadPlainRangeLine(text + at, size - at, first, last)) {
          if (first < begin_ && last < begin_) {
            at += length;
            ++runLines;
            continue;
          }
          if (!passOnRun()) return at;
          copying_ = CutRange(list_, first, last, begin_, end_);
          at += length;
          runStart = at;
          if (list_.error() != 0) return at;
          continue;
        }
      }
      const std::size_t piece = BufferedPieceLength(text + at, size - at);
      if (piece == 0 || !passOnRun()) break;
      TakeLine(text + at, LineLengthOfPiece(text + at, piece));
      at += piece;
      runStart = at;
      if (result_ != 0 || list_.error() != 0) return at;
    }
    passOnRun();
    return at;
  }

  // Takes one line of the list (`length` bytes at `text`, without its line
  // end) by the rules alone.
  void TakeLine(const char* text, std::size_t length) {
    // Once past the part every range lies after it: copied as it stands.
    if (copying_) {
      char copied[kPartInfoLineBound + 2];
      std::memcpy(copied, text, length);
      std::memcpy(copied + length, "\r\n", 2);
      list_.WriteLines(copied, length + 2, 1);
      return;
    }
    char line[kPartInfoLineBound];
    std::memcpy(line, text, length);
    line[length] = '\0';
    const long long first = ReadDecimal(line);
    if (first == 0) {
      result_ = ReportCorruptLine(line, kAddPartZeroFirst);
      return;
    }
    const char* comma = std::strchr(line, ',');
    if (comma == nullptr) {
      result_ = ReportCorruptLine(line, kAddPartNoComma);
      return;
    }
    const long long last = ReadDecimal(comma + 1);
    copying_ = CutRange(list_, first, last, begin_, end_);
  }

  // kAddPartZeroFirst or kAddPartNoComma once a corrupt line was found, else 0.
  [[nodiscard]] int result() const { return result_; }

 private:
  NewList& list_;
  long long begin_;
  long long end_;
  bool copying_ = false;
  int result_ = 0;
};

}  // namespace

int AddPart(const char* partInfoPath, long long begin, long long end) {
  File partInfo;
  return AddPart(partInfoPath, partInfo, begin, end);
}

int AddPart(const char* partInfoPath, File& partInfo, long long begin, long long end) {
  DecodeState& state = decodeState;
  if (state.debugOutput) Print("AddPart (%s) [%lld - %lld]\r\n", partInfoPath, begin, end);

  char temporaryPath[2 * kPathCapacity];
  if (!FormTemporaryPartPath(temporaryPath, sizeof temporaryPath, partInfoPath)) {
    temporaryPath[0] = '\0';
  }

  // Whatever way this call returns, the part-info file is closed by then.
  struct Closer {
    File& file;
    ~Closer() { file.Close(); }
  } closer{partInfo};
  if (!partInfo.IsOpen() && File::OpenRead(partInfoPath, partInfo) != 0) {
    Print("AddPart:  Part Info File not found (%s)\r\n", partInfoPath);
    ++state.errorCount;
    return kAddPartInfoNotFound;
  }
  // A length that cannot be told counts as not empty.
  if (partInfo.LengthAtOpen() == 0) return kAddPartAlreadyEmpty;

  File temporary;
  if (const int error = File::CreateWrite(temporaryPath, temporary)) {
    Print("AddPart: Cannot create temporary part file (%s) [reason: %d]\r\n", temporaryPath, error);
    ++state.errorCount;
    return kAddPartNoTemporary;
  }
  // A list holds a line for each gap, hundreds for a posting whose parts came
  // shuffled: gathered, it goes out in one write. A failed write then shows
  // when the list is passed on, at the latest when the file is closed.
  NewList list(temporary, temporary.BufferWrites());
  ListCut cut(list, begin, end);
  for (;;) {
    const char* buffered;
    std::size_t size;
    partInfo.PeekBuffered(buffered, size);
    partInfo.Consume(cut.TakeBuffered(buffered, size));
    if (cut.result() != 0) return cut.result();
    if (list.error() != 0) break;
    // The next piece runs past the buffered bytes: it is read on its own,
    // which reads on behind them.
    LineView line;
    if (!ReadLineInPlace(kPartInfoLineBound, partInfo, line)) break;
    cut.TakeLine(line.data, line.length);
    if (cut.result() != 0) return cut.result();
    if (list.error() != 0) break;
  }

  // A list cut short by a failed read or write must never replace the record.
  int error = list.error() != 0 ? list.error() : partInfo.ReadErrno();
  partInfo.Close();
  if (const int closeError = temporary.Close(); error == 0) error = closeError;
  if (error == 0) error = RenameReplacing(temporaryPath, partInfoPath);
  if (error != 0) return ReportNotReplaced(partInfoPath, temporaryPath, error);
  return list.lineCount();
}

}  // namespace vorl
