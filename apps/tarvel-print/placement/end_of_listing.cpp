// The end-of-listing block.
#include "apps/tarvel-print/placement/end_of_listing.h"

namespace tarvel::print {

namespace {

// Builds the lines between the title and the hash: eight of them, or nine when something was not
// printed. LayOutEndOfListing puts the title before them and the hash digits after the last. The
// page count changes the text of one line but not the number of lines, so it has no effect on
// where the block goes.
std::vector<std::string> Texts(const ListingTotals& t) {
  std::vector<std::string> lines = {
      "Files: " + std::to_string(t.files),           "POUs: " + std::to_string(t.pous),
      "Other elements: " + std::to_string(t.others), "Source lines: " + std::to_string(t.lines),
      "Pages: " + std::to_string(t.pages),
  };
  if (t.notPrinted > 0) lines.push_back("Not printed: " + std::to_string(t.notPrinted));
  lines.push_back("Date: " + t.date);
  lines.push_back("Revision: " + (t.revision.empty() ? std::string("none given") : t.revision));
  lines.push_back("SHA-256 of all sources:");
  return lines;
}

}  // namespace

// Unlike the block, this line writes not-printed even when it is 0 and "-" for an empty revision,
// so the same fields stand in the same order on each run.
std::string TotalsLine(const ListingTotals& t) {
  return "total: files=" + std::to_string(t.files) + " pous=" + std::to_string(t.pous) +
         " other=" + std::to_string(t.others) + " not-printed=" + std::to_string(t.notPrinted) +
         " lines=" + std::to_string(t.lines) + " pages=" + std::to_string(t.pages) +
         " date=" + t.date + " revision=" + (t.revision.empty() ? "-" : t.revision) +
         " sha256=" + t.hash;
}

std::vector<EndLine> LayOutEndOfListing(const ListingTotals& totals, const PageGeometry& g,
                                        int page, int top, int titleHeight, int lineHeight,
                                        const MeasureText& measure) {
  std::vector<std::pair<std::string, bool>> texts = {{"End of listing", true}};
  for (std::string& t : Texts(totals)) texts.emplace_back(std::move(t), false);
  // The hash whole where the line holds it, else in halves, else in quarters.
  const int width = g.body.right - g.body.left;
  // Halving a 64-digit hash gives 32, then 16, where it stops even if 16 digits are still too
  // wide. An empty hash gives a part of 0, and the loop below then adds nothing.
  size_t part = totals.hash.size();
  while (part > 16 && measure(totals.hash.substr(0, part)) > width) part /= 2;
  for (size_t at = 0; at < totals.hash.size(); at += part) {
    texts.emplace_back(totals.hash.substr(at, part), false);
  }
  // Whole on a page: where the last page has no room for it, on the next one.
  int total = 0;
  for (const auto& [text, title] : texts) total += title ? titleHeight : lineHeight;
  // The test on the body's top keeps a block taller than a page from leaving an empty page before
  // it.
  if (top + total > g.body.bottom && top > g.body.top) {
    ++page;
    top = g.body.top;
  }
  std::vector<EndLine> out;
  for (auto& [text, title] : texts) {
    const int height = title ? titleHeight : lineHeight;
    // Reached when the block is taller than a body. With a body of 100, a title of 20 and nine
    // lines of 10, the ninth line would end at 110 and goes to the next page. A line already at
    // the top stays there even if it is too tall.
    if (top + height > g.body.bottom && top > g.body.top) {
      ++page;
      top = g.body.top;
    }
    out.push_back({std::move(text), page, {g.body.left, top, g.body.right, top + height}, title});
    top += height;
  }
  return out;
}

}  // namespace tarvel::print
