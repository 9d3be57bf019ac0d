// Warming the next source files of a pattern run while one is decoded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vorl {

// Asks the system, on a few threads of its own, to bring the next files of a
// search list into the page cache while the caller decodes the current one:
// with thousands of small sources on a disk, one read after another waits for
// the disk each time, and the disk serves many requests at once. It only reads:
// it decodes nothing, writes nothing, and neither prints nor counts. A name
// that is gone, is no longer a regular file or cannot be read is passed over
// here without a word; the caller meets it at its turn as it would have. A
// name is opened only once it is known to be a regular file (a FIFO under a
// listed name is never opened), and no descriptor is taken while the process
// is short of them.
// Warming keeps at most kFilesAhead files and kBytesAhead bytes ahead of the
// caller's turn, so memory stays flat and a slow disk is not flooded.
class SourceWarmer {
 public:
  static constexpr std::size_t kFilesAhead = 16;
  static constexpr long long kBytesAhead = 64LL << 20;
  // Lists shorter than this are not warmed: a few files gain less than the
  // threads cost to make.
  static constexpr std::size_t kFewestNames = 8;

  // Whether this system can be asked to read files ahead at all; where it
  // cannot, Start does nothing and every file is read at its turn.
  static bool Supported();

  SourceWarmer();
  SourceWarmer(const SourceWarmer&) = delete;
  SourceWarmer& operator=(const SourceWarmer&) = delete;
  // Stops as Stop does.
  ~SourceWarmer();

  // Begins warming names[1] on while the caller takes names[0]. `names` (paths
  // relative to the current directory) must stay unchanged until Stop; a name
  // for which `passedOver` is true is never decoded and never warmed. Does
  // nothing for a list shorter than kFewestNames, or where no thread can be
  // had (then every file is simply read at its turn).
  void Start(const std::vector<std::string>& names, bool (*passedOver)(const std::string&));

  // The caller has come to names[index]: warming moves on to the files after it.
  void Reached(std::size_t index);

  // Ends warming: waits for the files being warmed and ends the threads.
  void Stop();

 private:
  struct Shared;
  // Makes threads until `count` run (or none can be had); joins them all.
  void StartThreads(int count);
  void JoinThreads();
  std::unique_ptr<Shared> shared_;
};

}  // namespace vorl
