// The header line of each page and the captions above elements.
#include "apps/tarvel-print/placement/page_header.h"

#include "apps/tarvel-print/review/digest.h"

namespace tarvel::print {

namespace {

// The result keeps only `dc` and measures in whatever font is selected when it is called, so
// select the font first and keep `dc` alive while it is in use.
MeasureText MeasureOn(CDC* dc) {
  return [dc](std::string_view s) {
    return static_cast<int>(dc->GetTextExtent(s.data(), static_cast<int>(s.size())).cx);
  };
}

void DrawLine(CDC* dc, CFont* font, const RECT& rect, int gap, const HeaderTexts& texts) {
  // Selected before composing, so that the widths that place the pieces come from the font that
  // draws them.
  CFont* old = dc->SelectObject(font);
  const MeasureText measure = MeasureOn(dc);
  const HeaderLine line = ComposeHeader(texts, rect.left, rect.right, gap, measure);
  for (const HeaderPiece& piece : line.pieces) {
    RECT r = {piece.left, rect.top, piece.right, rect.bottom};
    dc->DrawText(piece.text.c_str(), static_cast<int>(piece.text.size()), &r,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  dc->SelectObject(old);
}

}  // namespace

HeaderTexts PageHeaderTexts(const std::string& title, const std::string& pou,
                            const std::string& file, const std::string& revision,
                            const std::string& date, int page, int pages) {
  HeaderTexts t;
  t.title = title;
  t.pou = pou;
  t.file = file;
  // Left empty without a revision, so that the field takes no room and no gap.
  if (!revision.empty()) t.revision = "Revision " + revision;
  t.date = date;
  // `page` counts from 0: 2 of 12 pages gives "Page 3 of 12" here and "3/12" below.
  t.page = "Page " + std::to_string(page + 1) + " of " + std::to_string(pages);
  t.pageShort = std::to_string(page + 1) + "/" + std::to_string(pages);
  return t;
}

void DrawPageHeader(CDC* dc, const PageGeometry& g, CFont* font, const HeaderTexts& texts) {
  DrawLine(dc, font, g.header, g.lineHeight, texts);
}

void DrawCaption(CDC* dc, CFont* font, const RECT& rect, int gap, const std::string& pou,
                 const std::string& file, const std::string& lines, const std::string& hash) {
  HeaderTexts texts;
  texts.pou = pou;
  // Joined behind the file's name, the lines stay whole with it while only the folders are
  // shortened.
  texts.file = lines.empty() ? file : file + ", " + lines;
  // At the right, where the date stands in a header: given up before the file's name.
  if (!hash.empty()) texts.date = "SHA-256 " + hash.substr(0, kShortHashDigits);
  // A caption names its element: where its POU would be cut, the file's name goes first
  // (the page header names the file), the lines stay.
  constexpr int kPouCut = 5;  // the header's step that cuts the POU
  if (!lines.empty() && !pou.empty()) {
    CFont* old = dc->SelectObject(font);
    const bool cut =
        ComposeHeader(texts, rect.left, rect.right, gap, MeasureOn(dc)).step >= kPouCut;
    dc->SelectObject(old);
    if (cut) texts.file = lines;
  }
  DrawLine(dc, font, rect, gap, texts);
}

void DrawFooter(CDC* dc, const PageGeometry& g, CFont* font, const FooterTemplate& footer,
                const FooterValues& values) {
  if (footer.empty()) return;
  CFont* old = dc->SelectObject(font);
  RECT r = g.footer;
  const std::string line = ComposeFooter(footer, values, r.right - r.left, MeasureOn(dc));
  // Empty when the fields and text come to nothing or not even "..." fits.
  if (!line.empty()) {
    dc->DrawText(line.c_str(), static_cast<int>(line.size()), &r,
                 DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  dc->SelectObject(old);
}

FooterValues FooterValuesOf(const RunFooterTexts& run, int page, int pages, const RunFile* file,
                            const Element* head) {
  FooterValues v;
  v.title = run.title;
  v.revision = run.revision;
  v.date = run.date;
  v.time = run.time;
  v.page = std::to_string(page + 1);
  v.pages = std::to_string(pages);
  // Without both, the file, POU and hash stay empty and the run's date stands.
  if (file != nullptr && head != nullptr) {
    v.date = file->date;
    v.file = file->shownPath;
    // An empty caption counts as an unknown POU: ComposeFooter then cuts the file in the middle at
    // step 5 instead of dropping it at step 6.
    v.pou = head->caption;
    v.hash = file->source.sha256.substr(0, kShortHashDigits);
  }
  return v;
}

}  // namespace tarvel::print
