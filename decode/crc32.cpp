// CRC-32 as in IEEE 802.3, PNG and zlib: reflected, polynomial 0xEDB88320,
// register started at 0xFFFFFFFF and complemented at the end (by the caller).
// The table is built at compile time from the polynomial.
#include "decode/crc32.h"

#include <array>

#include "driver/decode_state.h"

namespace vorl {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
    table[i] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u);
static_assert(kCrcTable[128] == 0xEDB88320u);
static_assert(kCrcTable[255] == 0x2D02EF8Du);

}  // namespace

void CrcInit() { decodeState.crcRegister = 0xFFFFFFFFu; }

void CrcAdd(std::uint8_t byte) {
  decodeState.crcRegister =
      (decodeState.crcRegister >> 8) ^ kCrcTable[(decodeState.crcRegister ^ byte) & 0xFFu];
}

std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFFu];
  return crc;
}

void CrcAddBlock(const std::uint8_t* data, std::size_t length) {
  decodeState.crcRegister = CrcUpdate(decodeState.crcRegister, data, length);
}

}  // namespace vorl
