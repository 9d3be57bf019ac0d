// The body decoder. A single part streams through a 4096-byte block buffer to
// the DesFile as it is decoded, so a file of any size needs fixed memory. A
// part of a multipart posting is collected whole in memory and only written,
// at its own place, once it has passed every check of its trailer (by
// WriteDecodedPart, in a step of its own): a damaged part never touches the
// work file, and a good copy of it can still come.
//
// Lines are decoded where the reader found them, straight into the block
// buffer. For a single part the block buffer is room in the DesFile's buffer
// of gathered writes, which a File always has; for a part it is the next 4096
// bytes of the part buffer itself, so a block is "passed on" by counting it
// in, after the same capacity check. The CRC is taken over each block as it is
// passed on, which leaves the register exactly as byte-by-byte folding would
// at every check.
//
// The block is the unit of everything that can be seen: what a single part
// that ends early leaves in its file (every whole block), where a part longer
// than its range is found out, where a failed write is reported. But a kernel
// call costs more the less it is given, so a call may fill a window of several
// blocks that lie in one piece after the block in hand; every whole block it
// filled is then passed on, one by one, just as if each had been filled
// alone, and the bytes left over, fewer than a block, are already where the
// next block begins. The window never reaches past the block where filling
// one block at a time would stop or move elsewhere: for a part, the block that
// holds the end of its range (the first that cannot be passed on whole); for
// a single part, the last whole block of the DesFile's buffer in hand, after
// which the next block is taken in the next buffer, with nothing left over.
// So every line is read, and every block passed on, in the same order and at
// the same offsets as one block at a time would.
#include "decode/brannock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "decode/crc32.h"
#include "decode/decimal.h"
#include "decode/hex_to_long.h"
#include "decode/line_kernel.h"
#include "decode/name_mark.h"
#include "decode/plain_lines.h"
#include "decode/read_line.h"
#include "driver/decode_state.h"
#include "driver/run_events.h"
#include "platform/console.h"
#include "platform/io_buffer.h"

namespace vorl {
namespace {

constexpr std::size_t kBlockSize = 4096;
// The most that one kernel call may decode: enough blocks to spread the
// fixed costs of a call, few enough that each block is still in the caches
// nearest the core when its CRC is taken. Whole runs of large postings took
// the least time at 32 KiB; 16 and 64 KiB took more.
constexpr std::size_t kWindowLimit = 8 * kBlockSize;
// A single part's blocks are room in the DesFile.
static_assert(kBlockSize <= kWriteSpaceLimit);
// Room for a mark such as "(size=-9223372036854775808)".
constexpr std::size_t kMarkCapacity = 48;

// The part buffer, kept from one part to the next: fresh memory costs more to
// touch than to decode into, and the parts of a posting are alike in size.
class PartBuffer {
 public:
  // Room for `capacity` bytes and one block beyond, or nullptr.
  std::uint8_t* Reserve(unsigned long long capacity) {
    if (capacity > std::numeric_limits<std::size_t>::max() - kBlockSize) return nullptr;
    const std::size_t wanted = static_cast<std::size_t>(capacity) + kBlockSize;
    if (wanted > size_) {
      memory_.reset();
      size_ = 0;
      memory_.reset(static_cast<std::uint8_t*>(std::malloc(wanted)));
      if (!memory_) {
        // Where memory is short, the buffers kept for reuse make room.
        ReleasePooledIoBuffers();
        memory_.reset(static_cast<std::uint8_t*>(std::malloc(wanted)));
      }
      if (!memory_) return nullptr;
      size_ = wanted;
    }
    return memory_.get();
  }

 private:
  struct FreeDeleter {
    void operator()(std::uint8_t* memory) const { std::free(memory); }
  };
  std::unique_ptr<std::uint8_t, FreeDeleter> memory_;
  std::size_t size_ = 0;
};

PartBuffer& SharedPartBuffer() {
  static PartBuffer buffer;
  return buffer;
}

// Working storage of one call.
struct BodyDecoder {
  BodyDecoder(File& file, bool isPart) : desFile(file), multipart(isPart) {}

  File& desFile;
  bool multipart;
  // The block being filled. A single part's is room in the DesFile's buffer
  // of gathered writes, so the decoded bytes are not copied once more.
  std::uint8_t* block = nullptr;
  // Bytes decoded at `block` and not passed on yet: fewer than a block
  // between two calls, up to `window` within one.
  std::size_t pending = 0;
  // Bytes from `block` on that may be filled before blocks are passed on:
  // whole blocks, at least one, at most kWindowLimit, all in one buffer.
  std::size_t window = kBlockSize;
  long long decodedCount = 0;
  // Multipart: the part buffer, how much of it is passed on, and its capacity.
  std::uint8_t* part = nullptr;
  long long partFilled = 0;
  long long partCapacity = 0;
};

void CountError() { ++decodeState.errorCount; }

// partEnd - partBegin + 1 without overflow: a range far below its start
// gives a very negative length, never a wrapped positive one.
long long PartLength(long long begin, long long end) {
  constexpr long long kMost = std::numeric_limits<long long>::max();
  constexpr long long kLeast = std::numeric_limits<long long>::min();
  // end - begin overflows just where these bounds are passed.
  if (begin < 0 && end > kMost + begin) return kMost;
  if (begin > 0 && end < kLeast + begin) return kLeast;
  const long long difference = end - begin;
  return difference == kMost ? difference : difference + 1;
}

bool StartsWith(const LineView& line, std::string_view prefix) {
  return line.length >= prefix.size() && std::memcmp(line.data, prefix.data(), prefix.size()) == 0;
}

int ReportWriteFailed(int error) {
  Print("Error in writing decoded file (code=%d)\r\n", error);
  CountError();
  return kReasonWriteFailed;
}

// The window in `room` bytes that lie in one piece from the block on.
std::size_t WindowIn(std::size_t room) {
  return std::min(kWindowLimit, room / kBlockSize * kBlockSize);
}

// Takes the next block and its window, where the last block passed on ends:
// in the DesFile's buffer for a single part (a WriteSpace, which passes the
// buffer on when it has no block left), in the part buffer for a part, whose
// capacity and one block beyond it all lie in one piece. Returns 0 or a
// reason.
int TakeBlock(BodyDecoder& decoder) {
  if (decoder.multipart) {
    decoder.block = decoder.part + decoder.partFilled;
    decoder.window =
        WindowIn(static_cast<std::size_t>(decoder.partCapacity - decoder.partFilled) + kBlockSize);
    return 0;
  }
  int error;
  void* space = decoder.desFile.WriteSpace(kBlockSize, error);
  if (space == nullptr) return ReportWriteFailed(error);
  decoder.block = static_cast<std::uint8_t*>(space);
  decoder.window = WindowIn(decoder.desFile.WriteSpaceLeft());
  return 0;
}

// Hands the first `count` bytes of the block on (at most a block): to the
// DesFile for a single part, to the part buffer for a part; the pending bytes
// after them begin the next block. Returns 0 or a reason.
int PassOn(BodyDecoder& decoder, std::size_t count) {
  NoteDecoded(count);
  if (decoder.multipart) {
    if (static_cast<long long>(count) > decoder.partCapacity - decoder.partFilled) {
      Print("Partial message corrupt: longer than (end-begin)!\r\n");
      CountError();
      return kReasonPartTooLong;
    }
    decoder.partFilled += static_cast<long long>(count);
    CrcAddBlock(decoder.block, count);
  } else {
    CrcAddBlock(decoder.block, count);
    decoder.desFile.CommitWrite(count);
  }
  decoder.pending -= count;
  return TakeBlock(decoder);
}

// Counts `produced` bytes decoded at the end of the pending ones and passes
// every whole block on. Returns 0 or a reason.
int AddDecoded(BodyDecoder& decoder, std::size_t produced) {
  decoder.pending += produced;
  decoder.decodedCount += static_cast<long long>(produced);
  while (decoder.pending >= kBlockSize) {
    if (const int reason = PassOn(decoder, kBlockSize)) return reason;
  }
  return 0;
}

// Appends decoded bytes to the block buffer, passing every full block on.
int AppendDecoded(BodyDecoder& decoder, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t taken = std::min(decoder.window - decoder.pending, count);
    std::memcpy(decoder.block + decoder.pending, bytes, taken);
    bytes += taken;
    count -= taken;
    if (const int reason = AddDecoded(decoder, taken)) return reason;
  }
  return 0;
}

// Reads the =ypart line, sets partBegin and partEnd and obtains the part
// buffer. Returns 0 or a reason.
int ReadPartLine(BodyDecoder& decoder, File& source, long long fileSize, char* line) {
  DecodeState& state = decodeState;
  if (!ReadLine(line, kDecodeLineBound, source)) {
    Print("Unexpected eof in yEncoded file\r\n");
    CountError();
    return kReasonEndOfInput;
  }
  if (state.debugOutput) Print("=ypart-line:  %s\r\n", line);
  if (std::strncmp(line, "=ypart ", 7) != 0) {
    Print("Missing =ypart line in yEncoded multipart message\r\n");
    CountError();
    return kReasonBadPartLine;
  }
  const char* endKey = std::strstr(line, "end=");
  if (endKey == nullptr) {
    Print("Missing end= in yEncoded multipart message\r\n");
    CountError();
    return kReasonBadPartLine;
  }
  state.partEnd = ReadDecimal(endKey + 4);
  const char* beginKey = std::strstr(line, "begin=");
  if (beginKey == nullptr) {
    Print("Missing begin= in yEncoded multipart message\r\n");
    CountError();
    return kReasonBadPartLine;
  }
  state.partBegin = ReadDecimal(beginKey + 6);
  if (state.debugOutput) {
    Print("part-begin: %lld\r\n", state.partBegin);
    Print("part-end  : %lld\r\n", state.partEnd);
  }
  // A part beyond the announced size would lengthen the work file, and then no
  // part of the posting could ever complete it.
  if (state.partBegin < 1 || state.partEnd > fileSize) {
    Print("Part outside of the file (begin=%lld, end=%lld, size=%lld)\r\n", state.partBegin,
          state.partEnd, fileSize);
    CountError();
    return kReasonBadPartLine;
  }
  decoder.partCapacity = std::max(PartLength(state.partBegin, state.partEnd), 0LL);
  decoder.part = SharedPartBuffer().Reserve(static_cast<unsigned long long>(decoder.partCapacity));
  if (decoder.part == nullptr) {
    Print("Not enough memory for a part of %lld bytes\r\n", decoder.partCapacity);
    CountError();
    return kReasonNoPartMemory;
  }
  return TakeBlock(decoder);
}

// A failed trailer check: a single part is still stored, under its marked
// name; a part is refused, so its range stays missing.
int DamagedResult(const BodyDecoder& decoder) {
  if (!decoder.multipart) {
    ++decodeState.storedWithErrors;
    return 0;
  }
  ++decodeState.corruptParts;
  return kReasonPartTrailerFailed;
}

// The part that passed every check, where it lies in the part buffer until
// WriteDecodedPart writes it.
struct DecodedPart {
  const std::uint8_t* bytes = nullptr;
  long long length = 0;
};

DecodedPart& LastDecodedPart() {
  static DecodedPart part;
  return part;
}

int WritePart(File& desFile) {
  const DecodeState& state = decodeState;
  const DecodedPart& part = LastDecodedPart();
  if (const int error = desFile.Seek(state.partBegin - 1)) {
    Print("Cannot write a part (fseek failed) [reason:%d]\r\n", error);
    CountError();
    return kReasonPartWriteFailed;
  }
  if (state.debugOutput) {
    Print("Write part to target file (start: %lld, size: %lld)\r\n", state.partBegin - 1,
          part.length);
  }
  // The part is in one piece in memory: it goes out from there, and has
  // arrived (or failed) when the call returns.
  if (const int error = desFile.WriteThrough(part.bytes, static_cast<std::size_t>(part.length))) {
    Print("Cannot write a part (fwrite failed) [reason:%d]\r\n", error);
    CountError();
    return kReasonPartWriteFailed;
  }
  return 0;
}

// The =yend line: the last bytes, then the checks in their fixed order; the
// first check that fails decides.
int FinishAtTrailer(BodyDecoder& decoder, const char* line, long long fileSize) {
  DecodeState& state = decodeState;
  char mark[kMarkCapacity];
  if (state.debugOutput) Print("Endline (%lld bytes): %s\r\n", decoder.decodedCount, line);
  if (decoder.pending > 0) {
    if (const int reason = PassOn(decoder, decoder.pending)) return reason;
  }
  // A single part's gathered writes must all have arrived before the checks
  // decide under which name the file is stored.
  if (!decoder.multipart) {
    if (const int error = decoder.desFile.Flush()) return ReportWriteFailed(error);
  }

  if (const char* sizeKey = std::strstr(line, "size=")) {
    if (ReadDecimal(sizeKey + 5) != decoder.decodedCount) {
      std::snprintf(mark, sizeof mark, "(size=%lld)", decoder.decodedCount);
      MarkBaseName(mark);
      Print("Corrupt yEnc binary - endsize mismatch (%s%s)\r\n", state.baseName, state.extension);
      CountError();
      return DamagedResult(decoder);
    }
  }

  // For a single part this search also finds the "crc32=" inside "pcrc32=".
  const char* crcKeyName = decoder.multipart ? "pcrc32=" : "crc32=";
  if (const char* crcKey = std::strstr(line, crcKeyName)) {
    const std::uint32_t includedCrc = HexToLong(crcKey + std::strlen(crcKeyName));
    state.crcValue = ~state.crcRegister;
    if (state.debugOutput) {
      Print("Included CRC: $%08x - calculated CRC: $%08x\r\n", includedCrc, state.crcValue);
    }
    if (includedCrc != state.crcValue) {
      std::snprintf(mark, sizeof mark, "(crc=%08x)", state.crcValue);
      MarkBaseName(mark);
      Print("Corrupt yEnc binary - CRC mismatch (%s%s)\r\n", state.baseName, state.extension);
      CountError();
      return DamagedResult(decoder);
    }
  }

  if (!decoder.multipart) {
    if (decoder.decodedCount != fileSize) {
      std::snprintf(mark, sizeof mark, "(len=%lld)", decoder.decodedCount);
      MarkBaseName(mark);
      Print("Corrupt yEnc binary - size mismatch (%s%s)\r\n", state.baseName, state.extension);
      CountError();
      return DamagedResult(decoder);
    }
    state.crcValue = ~state.crcRegister;
    if (state.debugOutput) {
      Print("Brannock: Job done. %lld bytes written. CRC: $%08x \r\n", decoder.decodedCount,
            state.crcValue);
    }
    return 0;
  }

  // Every part, whatever the sign of its number: a part written short would
  // still have its whole range recorded as received.
  if (decoder.decodedCount != PartLength(state.partBegin, state.partEnd)) {
    Print("Brannock: Part size mismatch - file corrupt.\r\n");
    CountError();
    ++state.corruptParts;
    return kReasonPartSizeMismatch;
  }
  LastDecodedPart() = {decoder.part, decoder.decodedCount};
  return 0;
}

}  // namespace

int WriteDecodedPart(File& desFile) { return WritePart(desFile); }

int Brannock(File& desFile, File& source, std::int32_t lineLength, long long fileSize,
             std::int32_t partNumber) {
  const DecodeState& state = decodeState;
  if (state.debugOutput) Print("Brannock started...\r\n");
  CrcInit();

  BodyDecoder decoder(desFile, partNumber != 0);
  // Lines that are looked into (part line, trailer) are copied out whole.
  char text[kDecodeLineBound];
  if (decoder.multipart) {
    if (const int reason = ReadPartLine(decoder, source, fileSize, text)) return reason;
  } else if (const int reason = TakeBlock(decoder)) {
    return reason;
  }

  std::uint8_t decoded[kDecodeLineBound];
  for (;;) {
    // Runs of ordinary data lines are decoded in one call, as many as the
    // window has room for; every other line takes the way below. The debug
    // remark on short lines needs each line seen, so debug output goes that
    // way alone.
    if (!state.debugOutput) {
      const char* buffered;
      std::size_t available;
      source.PeekBuffered(buffered, available);
      const PlainLinesResult run = DecodePlainLines(
          buffered, available, decoder.block + decoder.pending, decoder.window - decoder.pending);
      if (run.consumed > 0) {
        source.Consume(run.consumed);
        if (const int reason = AddDecoded(decoder, run.produced)) return reason;
        continue;
      }
    }

    LineView line;
    if (!ReadLineInPlace(kDecodeLineBound, source, line)) {
      Print("Unexpected eof in yEncoded file\r\n");
      CountError();
      return kReasonEndOfInput;
    }
    // Keyword lines begin with "=y"; a data line seldom does.
    if (line.length >= 6 && line.data[0] == '=' && line.data[1] == 'y') {
      if (StartsWith(line, "=yend ")) {
        std::memcpy(text, line.data, line.length);
        text[line.length] = '\0';
        return FinishAtTrailer(decoder, text, fileSize);
      }
      if (StartsWith(line, "=ybegin ")) {
        // The line begins the next block: it goes back to the stream, so the
        // scanner reads it as if it had followed this block.
        source.Unread(line.taken);
        Print("Unexpected =ybegin in yEncoded file\r\n");
        CountError();
        return kReasonEndOfInput;
      }
    }

    // Every other line is data: also an empty line, "=yend" without its blank
    // and a second =ypart line.
    if (state.debugOutput &&
        static_cast<long long>(lineLength) > static_cast<long long>(line.length)) {
      Print("Last line.\r\n");
    }
    LineDecodeResult result;
    if (line.length <= decoder.window - decoder.pending) {
      // The whole line fits the window: decode it in place.
      result = DecodeLine(line.data, line.length, decoder.block + decoder.pending);
      if (const int reason = AddDecoded(decoder, result.produced)) return reason;
    } else {
      result = DecodeLine(line.data, line.length, decoded);
      if (const int reason = AppendDecoded(decoder, decoded, result.produced)) return reason;
    }
    // An escape with nothing after it: the line is damaged, and the caller's
    // report of the reason is the only message.
    if (result.endedOnEscape) return kReasonEscapeAtLineEnd;
  }
}

}  // namespace vorl
