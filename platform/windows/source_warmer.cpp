// Windows: the next sources are not warmed yet. Every file is read at its
// turn, as the interface allows where no thread can be had.
#include "platform/source_warmer.h"

namespace vorl {

struct SourceWarmer::Shared {};

bool SourceWarmer::Supported() { return false; }

SourceWarmer::SourceWarmer() = default;

SourceWarmer::~SourceWarmer() { Stop(); }

void SourceWarmer::Start(const std::vector<std::string>&, bool (*)(const std::string&)) {}

void SourceWarmer::Reached(std::size_t) {}

void SourceWarmer::Stop() { shared_.reset(); }

void SourceWarmer::StartThreads(int) {}

void SourceWarmer::JoinThreads() {}

}  // namespace vorl
