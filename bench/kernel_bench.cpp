// Microbenchmarks of the per-byte work of the decoder: every line kernel this
// machine runs, on lines of 128 and of 4096 characters at several escape
// densities, and every block CRC kernel over decoded blocks. The kernels'
// GB/s count the encoded characters read, the CRC's the bytes folded in. The
// context lines at the top name the kernels of each family and the one that
// the program chooses.
//
// Each kernel runs over 64 KiB of distinct lines, so that the branch predictor
// cannot learn one line by heart, and the lines and the output stay in the
// caches as a line that ReadLine has just filled does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/body_calls.h"
#include "decode/crc32.h"
#include "decode/line_kernel.h"
#include "decode/plain_lines.h"
#include "tests/support/yenc_encoder.h"

namespace vorl {
namespace {

constexpr std::size_t kCharactersPerRun = 64 * 1024;

using bench::Random;

struct Density {
  const char* name;
  // Of every 256 decoded bytes, about this many are written with an escape.
  unsigned escapesIn256;
};

// Random bytes encoded the way a yEnc encoder writes them: each byte plus 42,
// escaped with probability escapesIn256 / 256 (4 in 256 is what the four
// critical characters give on random data). A line is closed once it holds
// `lineLength` characters, so an escape at its end makes it one longer, as in
// real postings.
std::vector<std::string> MakeLines(std::size_t lineLength, unsigned escapesIn256,
                                   std::uint64_t seed) {
  Random random(seed);
  std::vector<std::string> lines;
  std::size_t total = 0;
  while (total < kCharactersPerRun) {
    std::string line;
    while (line.size() < lineLength) {
      const std::uint64_t word = random.Next();
      const auto encoded = static_cast<char>((word & 0xFF) + 42);
      if (((word >> 8) & 0xFF) < escapesIn256) {
        line += '=';
        line += static_cast<char>(encoded + 64);
      } else {
        line += encoded == '=' ? '>' : encoded;
      }
    }
    total += line.size();
    lines.push_back(std::move(line));
  }
  return lines;
}

void DecodeLines(benchmark::State& state, LineKernel kernel, std::size_t lineLength,
                 unsigned escapesIn256) {
  if (!ForceKernel(kernel)) {
    state.SkipWithError("this machine cannot run the kernel");
    return;
  }
  const std::vector<std::string> lines = MakeLines(lineLength, escapesIn256, 2024);
  std::vector<std::uint8_t> out(lineLength + 1);
  std::size_t characters = 0;
  std::size_t decoded = 0;
  for (const std::string& line : lines) {
    characters += line.size();
    decoded += DecodeLine(line.data(), line.size(), out.data()).produced;
  }
  for (auto _ : state) {
    for (const std::string& line : lines) {
      LineDecodeResult result = DecodeLine(line.data(), line.size(), out.data());
      benchmark::DoNotOptimize(result);
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * characters));
  // Each escape adds one character to the bytes it decodes to.
  state.counters["escaped%"] =
      100.0 * static_cast<double>(characters - decoded) / static_cast<double>(decoded);
}

void Crc(benchmark::State& state, CrcKernel kernel) {
  if (!ForceKernel(kernel)) {
    state.SkipWithError("this machine cannot run the kernel");
    return;
  }
  const auto length = static_cast<std::size_t>(state.range(0));
  Random random(7);
  std::vector<std::uint8_t> data(length);
  for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random.Next());
  std::uint32_t crc = 0xFFFFFFFFu;
  for (auto _ : state) {
    crc = CrcUpdate(crc, data.data(), data.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void RegisterAll() {
  const Density densities[] = {{"none", 0}, {"typical", 4}, {"heavy", 64}, {"all", 256}};
  for (const LineKernel kernel : SupportedKernels()) {
    for (const std::size_t lineLength : {std::size_t{128}, std::size_t{4096}}) {
      for (const Density& density : densities) {
        const std::string name = std::string("DecodeLine/") + KernelName(kernel) +
                                 "/line:" + std::to_string(lineLength) + "/escapes:" + density.name;
        benchmark::RegisterBenchmark(name.c_str(), DecodeLines, kernel, lineLength,
                                     density.escapesIn256);
      }
    }
  }
  for (const CrcKernel kernel : SupportedCrcKernels()) {
    const std::string name = std::string("CrcUpdate/") + KernelName(kernel);
    benchmark::RegisterBenchmark(name.c_str(), Crc, kernel)->Arg(4096)->Arg(64 * 1024);
  }
}

// The kernels of a family in the order the registry lists them, the one that
// the program chooses marked.
template <typename Kernel>
std::string KernelList(const std::vector<Kernel>& kernels, Kernel chosen) {
  std::string list;
  for (const Kernel kernel : kernels) {
    if (!list.empty()) list += ' ';
    list += KernelName(kernel);
    if (kernel == chosen) list += " (chosen)";
  }
  return list;
}

// Runs of plain lines as the body decoder hands them over: a 1 MiB text (one
// read buffer) of CR LF lines of 128 characters. "line-by-line" and "fused"
// decode it by calls with 4096 bytes of room each, every call going on where
// the one before stopped: each line found and decoded with the kernel's line
// decoder, or with the kernel's run decoder (where it has one). "decoder"
// makes the calls as the body decoder does: into a 4096-byte block that is
// passed on when full, each call with the room that the block has left, and
// the line that does not fit that room decoded on its own and copied in.
// "decoder-from-memory" does the same over 64 MiB, more than the caches hold:
// in the program the text arrives in buffers that another thread has just
// filled, and the decoding thread finds little of it in its own caches.
enum class Escaping { kNone, kYenc, kHeavy, kAll };
enum class Calls { kLineByLine, kFused, kDecoder, kDecoderFromMemory };

// Random bytes encoded as a yEnc encoder does: NUL, LF, CR and "=" escaped
// (about 1.6% of random bytes), or nothing escaped (the bytes that would need
// it replaced), or a quarter or all of the other bytes escaped as well where
// their escape is harmless.
std::string MakePlainText(Escaping escaping, std::size_t textSize) {
  constexpr std::size_t kLineLength = 128;
  Random random(99);
  std::string data(textSize, '\0');
  std::string chance(textSize, '\0');
  for (std::size_t i = 0; i < textSize; ++i) {
    const std::uint64_t word = random.Next();
    data[i] = static_cast<char>(word & 0xFF);
    chance[i] = static_cast<char>((word >> 8) & 0xFF);
    const auto encoded = static_cast<char>(data[i] + 42);
    const bool critical = encoded == '\0' || encoded == '\n' || encoded == '\r' || encoded == '=';
    if (escaping == Escaping::kNone && critical) data[i] = '+' - 42;
  }
  const unsigned escapesIn256 = escaping == Escaping::kAll     ? 256
                                : escaping == Escaping::kHeavy ? 64
                                                               : 0;
  return test::EncodeLinesToSize(data, chance, escapesIn256, kLineLength, "\r\n", textSize);
}

// Decodes `text` by the calls of `calls`; returns the bytes decoded, or
// nothing where a run stopped before the end of the text.
std::size_t DecodeText(const std::string& text, Calls calls, std::uint8_t* block,
                       std::uint8_t* line) {
  if (calls == Calls::kDecoder || calls == Calls::kDecoderFromMemory) {
    return bench::DecodeAsTheBodyDecoder(text, block, line, [] { benchmark::ClobberMemory(); });
  }
  constexpr std::size_t kRoom = 4096;
  std::size_t done = 0;
  std::size_t decoded = 0;
  while (done < text.size()) {
    const char* const at = text.data() + done;
    const std::size_t length = text.size() - done;
    const PlainLinesResult run =
        calls == Calls::kLineByLine
            ? DecodePlainLinesLineByLine(DecodeLine, at, length, block, kRoom)
            : DecodePlainLines(at, length, block, kRoom);
    if (run.consumed == 0) return 0;
    done += run.consumed;
    decoded += run.produced;
    benchmark::ClobberMemory();
  }
  return decoded;
}

void DecodePlainRuns(benchmark::State& state, LineKernel kernel, Calls calls, Escaping escaping) {
  if (!ForceKernel(kernel)) {
    state.SkipWithError("this machine cannot run the kernel");
    return;
  }
  const std::string text =
      MakePlainText(escaping, calls == Calls::kDecoderFromMemory ? 64 << 20 : 1 << 20);
  std::vector<std::uint8_t> block(4096);
  std::vector<std::uint8_t> line(text.size());
  std::size_t decoded = 0;
  for (auto _ : state) {
    decoded = DecodeText(text, calls, block.data(), line.data());
    if (decoded == 0) {
      state.SkipWithError("a run stopped before the end of the text");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // Each line end is two characters, each escape one more than its byte.
  const auto lineEnds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  state.counters["escaped%"] = 100.0 * static_cast<double>(text.size() - 2 * lineEnds - decoded) /
                               static_cast<double>(decoded);
}

bool RegisterPlainRuns() {
  const std::pair<const char*, Escaping> escapings[] = {{"none", Escaping::kNone},
                                                        {"yenc", Escaping::kYenc},
                                                        {"heavy", Escaping::kHeavy},
                                                        {"all", Escaping::kAll}};
  const std::pair<const char*, Calls> callings[] = {
      {"line-by-line", Calls::kLineByLine},
      {"fused", Calls::kFused},
      {"decoder", Calls::kDecoder},
      {"decoder-from-memory", Calls::kDecoderFromMemory}};
  for (const LineKernel kernel : SupportedKernels()) {
    for (const auto& [callsName, calls] : callings) {
      for (const auto& [escapingName, escaping] : escapings) {
        const std::string name = std::string("DecodePlainLines/") + KernelName(kernel) + "/" +
                                 callsName + "/escapes:" + escapingName;
        benchmark::RegisterBenchmark(name.c_str(), DecodePlainRuns, kernel, calls, escaping);
      }
    }
  }
  return true;
}

// Registered with the library's own static registrations, before main runs.
[[maybe_unused]] const bool plainRunsRegistered = RegisterPlainRuns();

}  // namespace
}  // namespace vorl

int main(int argc, char** argv) {
  // Which kernels run here, and which the program takes, asked before any
  // benchmark forces one: in the context lines that head the results, or
  // alone with --kernels (bench/run records them so).
  const std::string lineKernels = vorl::KernelList(vorl::SupportedKernels(), vorl::ActiveKernel());
  const std::string crcKernels =
      vorl::KernelList(vorl::SupportedCrcKernels(), vorl::ActiveCrcKernel());
  if (argc == 2 && std::string_view(argv[1]) == "--kernels") {
    std::printf("line kernels: %s; CRC kernels: %s\n", lineKernels.c_str(), crcKernels.c_str());
    return 0;
  }
  benchmark::AddCustomContext("line kernels", lineKernels);
  benchmark::AddCustomContext("CRC kernels", crcKernels);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vorl::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
