// CRC-32 as in IEEE 802.3, PNG and zlib: reflected, polynomial 0xEDB88320,
// register started at 0xFFFFFFFF and complemented at the end (by the caller).
// The tables are built at compile time from the polynomial. Table 0 is the
// classic byte table; table k gives the effect of a byte followed by k zero
// bytes, so eight bytes can be folded with eight independent lookups.
// CrcUpdate, which hands a block to the kernel chosen for this machine, lives
// with the other kernel choices in kernel_select.cpp.
#include "decode/crc32.h"

#include <array>

#include "driver/decode_state.h"

namespace vorl {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
    tables[0][i] = value;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();
constexpr const std::array<std::uint32_t, 256>& kCrcTable = kCrcTables[0];
static_assert(kCrcTable[1] == 0x77073096u);
static_assert(kCrcTable[128] == 0xEDB88320u);
static_assert(kCrcTable[255] == 0x2D02EF8Du);

}  // namespace

void CrcInit() { decodeState.crcRegister = 0xFFFFFFFFu; }

void CrcAdd(std::uint8_t byte) {
  decodeState.crcRegister =
      (decodeState.crcRegister >> 8) ^ kCrcTable[(decodeState.crcRegister ^ byte) & 0xFFu];
}

void CrcAddBlock(const std::uint8_t* data, std::size_t length) {
  decodeState.crcRegister = CrcUpdate(decodeState.crcRegister, data, length);
}

std::uint32_t CrcUpdateByTable(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFFu];
  return crc;
}

std::uint32_t CrcUpdateSliceBy8(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  for (; length >= 8; data += 8, length -= 8) {
    // Little-endian order of the first four bytes, whatever the machine's.
    const std::uint32_t low =
        crc ^
        (static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
         static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24);
    crc = kCrcTables[7][low & 0xFFu] ^ kCrcTables[6][(low >> 8) & 0xFFu] ^
          kCrcTables[5][(low >> 16) & 0xFFu] ^ kCrcTables[4][low >> 24] ^ kCrcTables[3][data[4]] ^
          kCrcTables[2][data[5]] ^ kCrcTables[1][data[6]] ^ kCrcTables[0][data[7]];
  }
  return CrcUpdateByTable(crc, data, length);
}

}  // namespace vorl
