// The end of the listing of a run.
#include "apps/tarvel-print/placement/listing_end.h"

#include <algorithm>

#include "apps/tarvel-print/review/digest.h"

namespace tarvel::print {

ListingTotals CountListing(const std::vector<RunFile>& files,
                           const std::vector<RunElement>& elements,
                           const std::vector<Placement>& places, std::vector<size_t>* printedFiles,
                           const Placement** last) {
  ListingTotals totals;
  std::vector<bool> printedFile(files.size(), false);
  *last = nullptr;
  for (size_t i = 0; i < elements.size(); ++i) {
    const RunElement& e = elements[i];
    if (e.failed || places[i].folios == 0) continue;
    printedFile[e.file] = true;
    // A POU whose header line was found; declarations, text between blocks and a file
    // without a header are the other elements. The rest of one cut in two adds none.
    const bool pou = e.element.kind == ElementKind::kPou && !e.element.caption.empty();
    if (!e.element.continued) ++(pou ? totals.pous : totals.others);
    *last = &places[i];
  }
  std::vector<HashedSource> hashed;
  printedFiles->clear();
  for (size_t f = 0; f < files.size(); ++f) {
    const Source& s = files[f].source;
    if (!printedFile[f]) {
      ++totals.notPrinted;
      continue;
    }
    ++totals.files;
    totals.lines += s.lines;
    hashed.push_back({s.path, s.sha256});
    printedFiles->push_back(f);
  }
  if (*last != nullptr) totals.hash = ListingHash(hashed);
  return totals;
}

std::vector<EndLine> PlaceEndOfListing(CDC* dc, CFont* textFont, const PageGeometry& page,
                                       const Placement& last, int contentsPages, int* pages,
                                       ListingTotals* totals) {
  TEXTMETRIC tm{};
  CFont* old = dc->SelectObject(textFont);
  dc->GetTextMetrics(&tm);
  const MeasureText measure = [dc](std::string_view s) {
    return static_cast<int>(dc->GetTextExtent(s.data(), static_cast<int>(s.size())).cx);
  };
  // Laid out twice: the block's lines stand where they stand whatever its page count says,
  // and the count includes the page the block may add.
  std::vector<EndLine> lines;
  for (int pass = 0; pass < 2; ++pass) {
    lines = LayOutEndOfListing(*totals, page, last.lastPage(), last.rcUsed.bottom + page.lineHeight,
                               page.headerHeight, tm.tmHeight + tm.tmExternalLeading, measure);
    *pages = std::max(*pages, lines.back().page + 1);
    totals->pages = contentsPages + *pages;
  }
  dc->SelectObject(old);
  return lines;
}

void DrawEndLines(CDC* dc, CFont* titleFont, CFont* textFont, const std::vector<EndLine>& lines,
                  int page) {
  for (const EndLine& line : lines) {
    if (line.page != page) continue;
    CFont* old = dc->SelectObject(line.title ? titleFont : textFont);
    RECT r = line.rect;
    dc->DrawText(line.text.c_str(), static_cast<int>(line.text.size()), &r,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(old);
  }
}

}  // namespace tarvel::print
