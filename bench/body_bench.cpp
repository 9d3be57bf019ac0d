// The whole body of a posting decoded as the body decoder calls the kernels,
// against memcpy of the same buffers. Three inputs, each of 128-character
// CR LF lines made by the test encoder from a fixed seed:
//   random  random bytes (the critical ones escaped: about 1.6%)
//   escapes bytes near the critical values (about one in five escaped)
//   text    words of ASCII text (nothing to escape)
// at 64 KiB (in the caches) and 64 MiB (more than they hold), decoded two ways:
//   4k      as the body decoder does: runs of plain lines into a 4096-byte
//           block, each call with the room that the block has left, the line
//           that does not fit decoded on its own and copied in
//   8k 16k 32k  as the body decoder does now: each call with the room left in
//           a window of that many bytes, every whole 4096-byte block passed
//           on after it, the next window where the last block ended
//   long    one call over the whole text into an output as large
//   32k+crc 32k with the CRC of every block taken as it is passed on (the
//           selected block CRC kernel), which is all the body decoder does
//           with a run's bytes
// GB/s count the encoded characters, line ends included. The clock is
// measured around every timing by a chain of dependent additions (one a
// cycle), so bytes per cycle need no assumed frequency.
//
// Usage: body_bench [--rounds N] [--kernel NAME] [--only SUBSTRING]
// Prints one line per case: the medians over the rounds. bench/compare_bodies
// runs two builds of it in turn and prints their ratios.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/body_calls.h"
#include "decode/crc32.h"
#include "decode/line_kernel.h"
#include "decode/plain_lines.h"
#include "tests/support/yenc_encoder.h"

namespace vorl {
namespace {

using Clock = std::chrono::steady_clock;

using bench::Random;

// The data bytes of each input, before encoding.
std::string MakeData(std::string_view input, std::size_t size) {
  Random random(2027);
  std::string data(size, '\0');
  if (input == "random") {
    for (char& byte : data) byte = static_cast<char>(random.Next());
  } else if (input == "escapes") {
    // Bytes that encode within two of NUL, LF, CR and "=".
    std::vector<char> near;
    for (const int critical : {0x00, 0x0A, 0x0D, 0x3D}) {
      for (int delta = -2; delta <= 2; ++delta) {
        const auto encoded = static_cast<unsigned char>(critical + delta);
        const auto byte = static_cast<char>(encoded - 42);
        if (std::find(near.begin(), near.end(), byte) == near.end()) near.push_back(byte);
      }
    }
    for (char& byte : data) byte = near[random.Next() % near.size()];
  } else {
    // Words of two to nine letters, a blank between them, a full stop and a
    // line feed now and then.
    std::size_t at = 0;
    while (at < size) {
      const std::uint64_t word = random.Next();
      const std::size_t letters = 2 + word % 8;
      for (std::size_t i = 0; i < letters && at < size; ++i) {
        data[at++] = static_cast<char>('a' + (word >> (8 + 5 * i)) % 26);
      }
      if (at < size) data[at++] = (word >> 60) == 0 ? '\n' : (word >> 60) == 1 ? '.' : ' ';
    }
  }
  return data;
}

std::string MakeText(std::string_view input, std::size_t size) {
  // A little more data than characters: the escapes make the text longer.
  const std::string data = MakeData(input, size);
  const std::string noExtraEscapes(data.size(), '\xFF');
  std::string text = test::EncodeLinesToSize(data, noExtraEscapes, 0, 128, "\r\n", size);
  // EncodeLinesToSize ends with a whole line, so at most one line longer.
  return text;
}

// One call over the whole text; returns the bytes decoded, or 0 where the
// run stopped short.
std::size_t DecodeInOneCall(const std::string& text, std::uint8_t* out, std::size_t room) {
  const PlainLinesResult run = DecodePlainLines(text.data(), text.size(), out, room);
  return run.consumed == text.size() ? run.produced : 0;
}

// Cycles per second of this core now: a chain of dependent additions, one
// cycle each, timed by the steady clock.
double MeasureHertz() {
  constexpr std::uint64_t kRounds = 4'000'000;  // 16 additions each
  std::uint64_t value = 0;
  const Clock::time_point start = Clock::now();
  for (std::uint64_t i = 0; i < kRounds; ++i) {
#if defined(__x86_64__)
    asm volatile(
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
        "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
        : "+r"(value));
#elif defined(__aarch64__)
    asm volatile(
        "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\t"
        "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\t"
        "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\t"
        "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1"
        : "+r"(value));
#else
    return 0.0;
#endif
  }
  const std::chrono::duration<double> seconds = Clock::now() - start;
  return static_cast<double>(16 * kRounds) / seconds.count();
}

// Seconds per repetition of `work`, repeated until a tenth of a second
// has passed (at least three times).
template <typename Work>
double SecondsPerRun(Work&& work) {
  std::size_t runs = 0;
  const Clock::time_point start = Clock::now();
  std::chrono::duration<double> seconds{};
  do {
    work();
    ++runs;
    seconds = Clock::now() - start;
  } while (runs < 3 || seconds.count() < 0.1);
  return seconds.count() / static_cast<double>(runs);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The ways of calling the kernels, as the cases name them.
constexpr const char* kCalls[] = {"4k", "8k", "16k", "32k", "long", "32k+crc"};

struct Sizes {
  const char* name;
  std::size_t bytes;
};

int Run(int rounds, const std::string& kernelName, const std::string& only) {
  LineKernel kernel = ActiveKernel();
  bool found = kernelName.empty();
  for (const LineKernel candidate : SupportedKernels()) {
    if (kernelName == KernelName(candidate)) {
      kernel = candidate;
      found = true;
    }
  }
  if (!found || !ForceKernel(kernel)) {
    std::fprintf(stderr, "body_bench: this machine cannot run kernel %s\n", kernelName.c_str());
    return 1;
  }
  const Sizes sizes[] = {{"64KiB", std::size_t{64} << 10}, {"64MiB", std::size_t{64} << 20}};
  std::printf("# kernel %s; medians of %d rounds; GB = 10^9 bytes of encoded text\n",
              KernelName(kernel), rounds);
  std::printf("%-8s %-6s %-7s %8s %8s %8s %8s %8s %8s\n", "input", "size", "calls", "GB/s",
              "B/cycle", "memcpy", "ratio", "GHz", "escaped%");
  for (const char* input : {"random", "escapes", "text"}) {
    for (const Sizes& size : sizes) {
      const std::string inputName = std::string(input) + "/" + size.name + "/";
      const auto asked = [&](const char* calls) {
        return only.empty() || (inputName + calls).find(only) != std::string::npos;
      };
      if (std::none_of(std::begin(kCalls), std::end(kCalls), asked)) {
        continue;  // no case of this input is asked for: not made at all
      }
      const std::string text = MakeText(input, size.bytes);
      std::vector<std::uint8_t> out(text.size());
      std::vector<std::uint8_t> block(4096);
      std::vector<std::uint8_t> line(text.size());
      // Each line end is two characters, each escape one more than its byte.
      const auto lineEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      const std::size_t decodedBytes = DecodeInOneCall(text, out.data(), out.size());
      const double escaped = 100.0 *
                             static_cast<double>(text.size() - 2 * lineEnds - decodedBytes) /
                             static_cast<double>(decodedBytes);
      for (const char* calls : kCalls) {
        const std::string name = inputName + calls;
        if (!asked(calls)) continue;
        const std::string_view mode = calls;
        const std::size_t window = mode == "8k" ? 8192 : mode == "16k" ? 16384 : 32768;
        const auto decode = [&] {
          std::size_t decoded = 0;
          if (mode == "32k+crc") {
            std::uint32_t crc = 0xFFFFFFFFu;
            decoded = bench::DecodeInWindows(
                text, window, out.data(), out.size(), line.data(),
                [&crc](const std::uint8_t* passed) { crc = CrcUpdate(crc, passed, 4096); });
            asm volatile("" : : "r"(crc));
          } else if (mode == "4k") {
            decoded = bench::DecodeAsTheBodyDecoder(text, block.data(), line.data(), [] {});
          } else if (mode == "long") {
            decoded = DecodeInOneCall(text, out.data(), out.size());
          } else {
            decoded = bench::DecodeInWindows(text, window, out.data(), out.size(), line.data(),
                                             [](const std::uint8_t*) {});
          }
          if (decoded == 0) {
            std::fprintf(stderr, "body_bench: %s: a run stopped short\n", name.c_str());
            std::exit(1);
          }
          asm volatile("" : : "r"(decoded), "r"(block.data()), "r"(out.data()) : "memory");
        };
        const auto copy = [&] {
          std::memcpy(out.data(), text.data(), text.size());
          asm volatile("" : : "r"(out.data()) : "memory");
        };
        std::vector<double> rates, perCycle, copies, hertz;
        for (int round = 0; round < rounds; ++round) {
          const double before = MeasureHertz();
          const double decodeSeconds = SecondsPerRun(decode);
          const double copySeconds = SecondsPerRun(copy);
          const double after = MeasureHertz();
          const double cycleRate = (before + after) / 2;
          const double bytesPerSecond = static_cast<double>(text.size()) / decodeSeconds;
          rates.push_back(bytesPerSecond / 1e9);
          perCycle.push_back(cycleRate > 0 ? bytesPerSecond / cycleRate : 0.0);
          copies.push_back(static_cast<double>(text.size()) / copySeconds / 1e9);
          hertz.push_back(cycleRate / 1e9);
        }
        std::printf("%-8s %-6s %-7s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", input, size.name, calls,
                    Median(rates), Median(perCycle), Median(copies), Median(rates) / Median(copies),
                    Median(hertz), escaped);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace vorl

int main(int argc, char** argv) {
  int rounds = 5;
  std::string kernel;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--kernel") {
      kernel = argv[i + 1];
    } else if (option == "--only") {
      only = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: body_bench [--rounds N] [--kernel NAME] [--only SUBSTRING]\n");
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: body_bench [--rounds N] [--kernel NAME] [--only SUBSTRING]\n");
    return 2;
  }
  return vorl::Run(rounds, kernel, only);
}
