// Fuzz target: every line kernel of this machine against the scalar
// reference, differentially. The first two bytes of the input give the room
// of the output for the run of plain lines (little-endian, taken modulo the
// text's length + 1, half as much again when the low bit is set, so that every
// room from none to more than the text needs is reached), the rest is the text. Each kernel decodes
// the text as one line and as a run of plain lines; the results and the decoded bytes must be the
// reference's. Text and output lie in heap blocks of exactly their size, so that AddressSanitizer
// sees any byte read or written beyond them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "decode/kernel_table.h"
#include "decode/line_kernel.h"
#include "decode/plain_lines.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

using vorl::fuzz::Fail;

using vorl::KernelName;

// A heap block of exactly `size` bytes; of none at all for 0.
std::unique_ptr<std::uint8_t[]> Block(std::size_t size) {
  return std::make_unique<std::uint8_t[]>(size);
}

void CheckLine(const vorl::KernelEntry& entry, const char* text, std::size_t length,
               const vorl::LineDecodeResult& reference, const std::uint8_t* expected) {
  auto out = Block(length);
  const vorl::LineDecodeResult result = entry.decode(text, length, out.get());
  if (result.produced != reference.produced || result.endedOnEscape != reference.endedOnEscape) {
    Fail("%s line kernel: %zu bytes, escape %d; reference %zu, %d (length %zu)",
         KernelName(entry.kernel), result.produced, result.endedOnEscape, reference.produced,
         reference.endedOnEscape, length);
  }
  if (std::memcmp(out.get(), expected, result.produced) != 0) {
    Fail("%s line kernel: other bytes (length %zu)", KernelName(entry.kernel), length);
  }
}

void CheckPlainLines(const char* form, vorl::LineKernel kernel,
                     const vorl::PlainLinesResult& result, const vorl::PlainLinesResult& reference,
                     const std::uint8_t* out, const std::uint8_t* expected, std::size_t room) {
  if (result.consumed != reference.consumed || result.produced != reference.produced) {
    Fail("%s %s: consumed %zu, produced %zu; reference %zu, %zu (room %zu)", KernelName(kernel),
         form, result.consumed, result.produced, reference.consumed, reference.produced, room);
  }
  if (std::memcmp(out, expected, result.produced) != 0) {
    Fail("%s %s: other bytes (room %zu)", KernelName(kernel), form, room);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t length = size - 2;
  const std::size_t roomChoice = data[0] | static_cast<std::size_t>(data[1]) << 8;
  const std::size_t room = roomChoice % (2 * length + 2) / 2 + (roomChoice & 1) * (length / 2);
  auto textBlock = std::make_unique<char[]>(length);
  if (length > 0) std::memcpy(textBlock.get(), data + 2, length);
  const char* text = textBlock.get();

  static const std::vector<vorl::KernelEntry> kernels = vorl::MachineKernels();

  auto lineExpected = Block(length);
  const vorl::LineDecodeResult lineReference =
      vorl::DecodeLineScalar(text, length, lineExpected.get());
  auto plainExpected = Block(room);
  const vorl::PlainLinesResult plainReference =
      vorl::DecodePlainLinesScalar(text, length, plainExpected.get(), room);
  if (plainReference.consumed > length || plainReference.produced > room) {
    Fail("the reference ran past its text or room");
  }

  for (const vorl::KernelEntry& entry : kernels) {
    CheckLine(entry, text, length, lineReference, lineExpected.get());
    auto out = Block(room);
    const vorl::PlainLinesResult byLine =
        vorl::DecodePlainLinesLineByLine(entry.decode, text, length, out.get(), room);
    CheckPlainLines("line by line", entry.kernel, byLine, plainReference, out.get(),
                    plainExpected.get(), room);
    if (entry.decodePlainLines != nullptr) {
      auto fused = Block(room);
      const vorl::PlainLinesResult result = entry.decodePlainLines(text, length, fused.get(), room);
      CheckPlainLines("plain lines", entry.kernel, result, plainReference, fused.get(),
                      plainExpected.get(), room);
    }
  }
  return 0;
}
