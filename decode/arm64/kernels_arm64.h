// The AArch64 kernels: the line kernel and the kernel for runs of plain lines
// with NEON (Advanced SIMD, which every AArch64 processor has), and the block
// CRC with the CRC32 instructions of ARMv8 (optional before ARMv8.1).
//
// Why they are built as they are. Their speed has not been measured: this
// project builds for AArch64 on x86-64 and runs the result under qemu-user,
// which translates every instruction and says nothing of a real core's
// timing. The reasoning below is from the instruction set and the published
// timings of common cores (Cortex-A53/A72/A76, Neoverse N1).
//
// Line kernel. A yEnc line has about 128 characters, so the kernel takes 32
// per step in two vectors. A step without "=" is two compares, one OR, a
// narrowing shift and a move to a general register to test it (SHRN by four
// leaves four bits per byte in 64; the across-vector maximum UMAXV would do
// too, but has about twice the latency and runs on one pipeline only on the
// cores above), and two subtractions and stores: no per-character branch. NEON has
// no instruction that gathers one bit per byte (the x86 PMOVMSKB), so a step
// with escapes weighs the compare bytes with 1, 2 ... 128 and sums them with
// three pairwise additions (ADDP) into a 32-bit mask; the escapes are paired
// on that mask in general registers, as on x86, and the escaped characters'
// bytes rebuilt with a test against the same weights (CMTST). The escape
// characters are squeezed out with the table lookup TBL, which does what the
// x86 byte shuffle does (an index of 0x80 gives zero), eight characters at a
// time through the same 256 precomputed shuffles: two eight-byte stores per
// 16 characters, each at the place the group before it ended.
//
// Plain lines. As on x86, 64 characters at a time (four vectors) with no
// regard for line ends; the common case is tested on whole vectors. What
// stands one character earlier comes from EXT of the previous vector and the
// current one, one instruction on registers already loaded, in place of the
// x86 kernel's second, unaligned load of each block. The removed
// characters become one 64-bit mask with four ANDs and four ADDPs, the one
// reduction a block needs besides the test for the common case; the line
// feeds need a second one only in blocks that end a line.
//
// CRC. CRC32X folds eight bytes into the register in one instruction, for the
// same reflected polynomial 0xEDB88320 as ours (CRC32CX is the Castagnoli
// one, not ours). Its latency is about two cycles on the cores above, so a
// single chain folds about four bytes per cycle, against one or a little more
// for slice-by-8 (eight table loads and XORs per eight bytes). It needs no
// setup and no table, so where the processor has it, it is the block CRC at
// every length, down to one byte (the x86 folding hands blocks below 256 bytes
// to slice-by-8); the kernel registry lists it last. Three chains over
// thirds of a block, joined by carry-less multiplies, could come near eight
// bytes per cycle, but need the PMULL instruction of the cryptography
// extension as well, and a measurement to justify them: not done.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/line_kernel.h"
#include "decode/plain_lines.h"

namespace vorl {

// DecodeLineScalar, 32 characters at a time with NEON.
[[nodiscard]] LineDecodeResult DecodeLineNeon(const char* line, std::size_t length,
                                              std::uint8_t* out);

// DecodePlainLinesScalar, 64 characters at a time with NEON. Reads no byte of
// `text` past `length`, writes no byte of `out` past `room`.
[[nodiscard]] PlainLinesResult DecodePlainLinesNeon(const char* text, std::size_t length,
                                                    std::uint8_t* out, std::size_t room);

// The CRC register after folding `length` bytes into `crc` (no complement at
// either end), with the CRC32 instructions. Any length. Call it only where
// Armv8CrcSupported() says so.
[[nodiscard]] std::uint32_t CrcUpdateArmv8(std::uint32_t crc, const std::uint8_t* data,
                                           std::size_t length);

// Whether this processor has the CRC32 instructions, as the system tells:
// one file per system (cpu_features_linux.cpp, _apple, _windows), which CMake
// picks.
[[nodiscard]] bool Armv8CrcSupported();

}  // namespace vorl
