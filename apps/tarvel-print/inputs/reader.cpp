// Choosing the reader of a source by its first bytes.
#include "apps/tarvel-print/inputs/reader.h"

namespace tarvel::print {

const SourceReader& ReaderFor(std::string_view bytes) {
  const SourceReader* readers[] = {&ProtectedStReader(), &PlainStReader()};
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
