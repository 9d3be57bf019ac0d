// Windows: sources are not read ahead yet. Every file is read at its turn, as
// the interface allows where no thread can be had.
#include "platform/source_prefetch.h"

namespace vorl {

struct SourcePrefetch::Shared {};

bool SourcePrefetch::Supported() { return false; }

SourcePrefetch::SourcePrefetch() = default;

SourcePrefetch::~SourcePrefetch() { Stop(); }

void SourcePrefetch::Start(const std::vector<std::string>&, bool (*)(const std::string&)) {}

void SourcePrefetch::Reached(std::size_t) {}

void SourcePrefetch::Stop() { shared_.reset(); }

bool SourcePrefetch::Take(const char*, const FileVersion&, IoBuffer&, std::size_t&) {
  return false;
}

}  // namespace vorl
