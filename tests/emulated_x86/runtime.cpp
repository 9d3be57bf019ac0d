// What the checking program needs of a C++ run time, with no operating system
// under it: the first serial port for its report, the few C library routines
// that the compiler and the kernels call, its constructors, and the end of the
// run through the emulator's shutdown port.
#include "tests/emulated_x86/runtime.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace {

constexpr std::uint16_t kSerialPort = 0x3F8;

inline void OutByte(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t InByte(std::uint16_t port) {
  std::uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void InitSerial() {
  OutByte(kSerialPort + 1, 0x00);  // no interrupts
  OutByte(kSerialPort + 3, 0x80);  // divisor follows
  OutByte(kSerialPort + 0, 0x01);  // 115200 baud
  OutByte(kSerialPort + 1, 0x00);
  OutByte(kSerialPort + 3, 0x03);  // 8 bits, no parity, one stop bit
  OutByte(kSerialPort + 2, 0xC7);  // FIFO on and cleared
}

}  // namespace

void WriteText(const char* text) {
  for (; *text != '\0'; ++text) {
    while ((InByte(kSerialPort + 5) & 0x20) == 0) {
    }
    OutByte(kSerialPort, static_cast<std::uint8_t>(*text));
  }
}

void WriteNumber(unsigned long long value) {
  char digits[24];
  char* at = digits + sizeof digits;
  *--at = '\0';
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  WriteText(at);
}

[[noreturn]] void Shutdown() {
  // Every character out of the port first: the emulator writes one only once
  // it has left the transmitter.
  while ((InByte(kSerialPort + 5) & 0x40) == 0) {
  }
  // The emulator ends the run on this word at its shutdown port.
  for (const char* word = "Shutdown"; *word != '\0'; ++word) {
    OutByte(0x8900, static_cast<std::uint8_t>(*word));
  }
  for (;;) asm volatile("cli; hlt");
}

extern "C" {

void* memcpy(void* to, const void* from, std::size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  for (std::size_t i = 0; i < count; ++i) out[i] = in[i];
  return to;
}

void* memmove(void* to, const void* from, std::size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  if (out < in) {
    for (std::size_t i = 0; i < count; ++i) out[i] = in[i];
  } else {
    for (std::size_t i = count; i > 0; --i) out[i - 1] = in[i - 1];
  }
  return to;
}

void* memset(void* to, int value, std::size_t count) {
  auto* out = static_cast<unsigned char*>(to);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(value);
  return to;
}

void* memchr(const void* data, int value, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    if (in[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(in + i);
  }
  return nullptr;
}

int memcmp(const void* left, const void* right, std::size_t count) {
  const auto* a = static_cast<const unsigned char*>(left);
  const auto* b = static_cast<const unsigned char*>(right);
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

extern void (*__init_array_start[])();
extern void (*__init_array_end[])();

[[noreturn]] void CheckingMain() {
  InitSerial();
  for (void (**constructor)() = __init_array_start; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
  RunChecks();
  Shutdown();
}

}  // extern "C"

// No heap: what asks for memory is told that there is none (the kernels that
// would use it, of AVX2, are not checked here).
namespace std {
const nothrow_t nothrow{};
}  // namespace std

void* operator new[](std::size_t, const std::nothrow_t&) noexcept { return nullptr; }
void operator delete[](void*) noexcept {}
void operator delete[](void*, std::size_t) noexcept {}
