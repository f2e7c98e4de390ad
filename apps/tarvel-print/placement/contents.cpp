// The contents pages and the bookmarks.
#include "apps/tarvel-print/placement/contents.h"

#include <algorithm>

#include "apps/tarvel-print/placement/header_line.h"

namespace tarvel::print {

// Lists the placed elements as contents entries, lays the list out on pages, draws it and builds
// the bookmark tree from it. The layout needs only the number of entries, so the count of contents
// pages can be known before any is drawn; drawing must get that same layout, since it works out
// from it which entries belong to a page. An entry's parent is an index into the entries, not into
// the elements, and it counts only when the parent comes earlier in the list.
std::vector<ContentsEntry> ContentsEntries(const std::vector<RunFile>& files,
                                           const std::vector<RunElement>& elements,
                                           const std::vector<Placement>& places) {
  std::vector<ContentsEntry> entries;
  // Maps an element's index to its entry's, -1 where it has none: if the second of three elements
  // failed, this ends as 0, -1, 1.
  std::vector<int> entryOf(elements.size(), -1);
  for (size_t i = 0; i < elements.size(); ++i) {
    const RunElement& e = elements[i];
    if (e.failed || places[i].folios == 0) continue;
    const RunFile& f = files[e.file];
    entryOf[i] = static_cast<int>(entries.size());
    // firstPage counts from 0, the entry's page from 1. A child whose parent was left out gets -1
    // from entryOf and so moves to the top level.
    entries.push_back({e.element.caption, WhereFrom(f, e.element), f.folders,
                       places[i].firstPage + 1, e.parent < 0 ? -1 : entryOf[e.parent],
                       f.source.sha256});
  }
  return entries;
}

namespace {

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// With a body of 1000, a title of 40 and lines of 20, an entry takes 40, so the first page holds
// (1000 - 60) / 40 = 23 entries and the others 25. For 60 entries, 37 are left after the first
// page, which makes 1 + (37 + 24) / 25 = 3 pages.
ContentsLayout LayOutContents(const PageGeometry& g, int titleHeight, int lineHeight,
                              size_t entries) {
  ContentsLayout l;
  l.titleHeight = std::max(1, titleHeight);
  // At least 1, because the entry height derived from it is a divisor below.
  l.lineHeight = std::max(1, lineHeight);
  const int body = g.body.bottom - g.body.top;
  const int entry = 2 * l.lineHeight;
  // One entry is placed even where the body is too low for it, so that every entry gets a page.
  l.onFirst = std::max(1, (body - l.titleHeight - l.lineHeight) / entry);
  l.onOthers = std::max(1, body / entry);
  if (entries == 0) return l;
  const size_t rest = entries > static_cast<size_t>(l.onFirst) ? entries - l.onFirst : 0;
  l.pages = 1 + static_cast<int>((rest + l.onOthers - 1) / l.onOthers);
  return l;
}

void DrawContentsPage(CDC* dc, const PageGeometry& g, const ContentsLayout& l, CFont* titleFont,
                      CFont* textFont, const std::vector<ContentsEntry>& entries, int index,
                      std::vector<std::pair<RECT, int>>* links) {
  LONG top = g.body.top;
  size_t first = 0, count = static_cast<size_t>(l.onFirst);
  if (index == 0) {
    CFont* old = dc->SelectObject(titleFont);
    RECT r = {g.body.left, top, g.body.right, top + l.titleHeight};
    dc->DrawText("Contents", -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(old);
    top += l.titleHeight + l.lineHeight;
  } else {
    // With 23 entries on the first page and 25 on the others, index 2 starts at entry 48.
    first = static_cast<size_t>(l.onFirst) + static_cast<size_t>(index - 1) * l.onOthers;
    count = static_cast<size_t>(l.onOthers);
  }
  // Selected before anything is measured: `measure` asks the device context, which answers for its
  // current font.
  CFont* old = dc->SelectObject(textFont);
  const MeasureText measure = [dc](std::string_view s) {
    return static_cast<int>(dc->GetTextExtent(s.data(), static_cast<int>(s.size())).cx);
  };
  for (size_t i = first; i < entries.size() && i < first + count; ++i, top += 2 * l.lineHeight) {
    const ContentsEntry& e = entries[i];
    HeaderTexts texts;
    texts.pou = e.pou;
    texts.file = e.file;
    texts.page = texts.pageShort = std::to_string(e.page);
    const RECT line = {g.body.left, top, g.body.right, top + l.lineHeight};
    for (const HeaderPiece& piece :
         ComposeHeader(texts, line.left, line.right, l.lineHeight, measure).pieces) {
      RECT r = {piece.left, line.top, piece.right, line.bottom};
      dc->DrawText(piece.text.c_str(), static_cast<int>(piece.text.size()), &r,
                   DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The hash line, as a header's title: whole, or cut at its end where it cannot be.
    HeaderTexts hash;
    hash.title = "SHA-256 " + e.hash;
    // The second row of the entry, indented by one line height.
    const RECT below = {line.left + l.lineHeight, line.bottom, line.right,
                        line.bottom + l.lineHeight};
    for (const HeaderPiece& piece :
         ComposeHeader(hash, below.left, below.right, l.lineHeight, measure).pieces) {
      RECT r = {piece.left, below.top, piece.right, below.bottom};
      dc->DrawText(piece.text.c_str(), static_cast<int>(piece.text.size()), &r,
                   DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The link covers both rows of the entry, and its page counts from 1.
    links->push_back({{line.left, line.top, line.right, below.bottom}, e.page});
  }
  dc->SelectObject(old);
}

std::vector<Bookmark> MakeBookmarks(const std::vector<ContentsEntry>& entries, int contentsPage) {
  std::vector<Bookmark> out;
  if (contentsPage > 0) out.push_back({-1, "Contents", contentsPage});
  std::vector<std::pair<std::string, int>> open;  // the folders open now, with their index
  // Needed because `out` also holds the contents and folder bookmarks, so an entry's index there
  // differs from its index in `entries`.
  std::vector<int> bookmarkOf;                    // of each entry
  for (const ContentsEntry& e : entries) {
    const std::string name = FileName(e.file);
    const std::string title = e.pou.empty() ? name : e.pou + " (" + name + ")";
    // A child hangs under its parent's bookmark and leaves the open folders alone, so the next
    // top-level entry can still continue them.
    if (e.parent >= 0 && static_cast<size_t>(e.parent) < bookmarkOf.size()) {
      bookmarkOf.push_back(static_cast<int>(out.size()));
      out.push_back({bookmarkOf[e.parent], title, e.page});
      continue;
    }
    // Keeps the leading folders shared with the previous top-level entry. With A, B open and an
    // entry in A, C, `same` is 1: B is closed and C is added under A. A folder that comes back
    // after being closed gets a new bookmark.
    size_t same = 0;
    while (same < open.size() && same < e.folders.size() && open[same].first == e.folders[same])
      ++same;
    open.resize(same);
    for (size_t i = same; i < e.folders.size(); ++i) {
      // A folder's bookmark leads to the page of the first entry in it.
      out.push_back({open.empty() ? -1 : open.back().second, e.folders[i], e.page});
      open.push_back({e.folders[i], static_cast<int>(out.size() - 1)});
    }
    bookmarkOf.push_back(static_cast<int>(out.size()));
    out.push_back({open.empty() ? -1 : open.back().second, title, e.page});
  }
  return out;
}

}  // namespace tarvel::print
