// Choosing the reader of a source by its first bytes.
#include "apps/tarvel-print/inputs/reader.h"

namespace tarvel::print {

void LookAt(const ReadInput& in, std::string_view text, int codePage, ReadResult* out) {
  if (in.lookAt == nullptr || !*in.lookAt) return;
  std::string warning = (*in.lookAt)(text, codePage);
  if (!warning.empty()) out->warnings.push_back(std::move(warning));
}

size_t CountLines(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

const SourceReader& ReaderFor(std::string_view bytes) {
  const SourceReader* readers[] = {&PlcopenXmlReader(), &ProtectedStReader(), &PlainStReader()};
  const SourceReader* best = readers[0];
  int bestBid = -1;
  for (const SourceReader* r : readers) {
    const int bid = r->Bid(bytes);
    if (bid > bestBid) {
      best = r;
      bestBid = bid;
    }
  }
  return *best;
}

}  // namespace tarvel::print
