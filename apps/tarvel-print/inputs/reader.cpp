// Choosing the reader of a source by its first bytes.
#include "apps/tarvel-print/inputs/reader.h"

namespace tarvel::print {

void LookAt(const ReadInput& in, std::string_view text, int codePage, ReadResult* out) {
  if (in.lookAt == nullptr || !*in.lookAt) return;
  std::string warning = (*in.lookAt)(text, codePage);
  if (!warning.empty()) out->warnings.push_back(std::move(warning));
}

size_t CountLines(std::string_view text) {
  // LF, CR LF and a CR alone each end a line, as SplitLines cuts them.
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    n += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  }
  return n + (!text.empty() && text.back() != '\n' && text.back() != '\r' ? 1 : 0);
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
