// Finding one's way in a printed project: the contents pages at the front (every POU with
// its page, each line a link in a PDF) and the bookmarks (one per element, nested by the
// folders it was found in).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/tarvel-print/inputs/element_list.h"
#include "apps/tarvel-print/placement/elements.h"
#include "apps/tarvel-print/placement/page_geometry.h"

namespace tarvel::print {

/// One printed element as the contents and the bookmarks name it.
struct ContentsEntry {
  std::string pou;                   ///< its identity ("FUNCTION_BLOCK FB2"); empty: unknown
  std::string file;                  ///< its path as given or found
  std::vector<std::string> folders;  ///< the folders it was found in (folder_walk.h)
  int page = 0;                      ///< its first page, from 1, contents pages counted
  int parent = -1;  ///< the entry it is nested in (an earlier one), -1 at the top level
  std::string hash;                  ///< the SHA-256 of its file; empty: none shown
};

/// The entries of the elements of a run that print (read from `files`, placed at `places`),
/// in order, nested as the elements are; their pages from 1, contents pages not counted yet.
std::vector<ContentsEntry> ContentsEntries(const std::vector<RunFile>& files,
                                           const std::vector<RunElement>& elements,
                                           const std::vector<Placement>& places);

/// How the contents pages are filled: on the first, the title "Contents", a blank line, then
/// entries; on the others entries from the top of the body. One entry takes two lines: its
/// POU, file and page, and below them "SHA-256" and its file's hash.
struct ContentsLayout {
  int titleHeight = 1;  ///< a line of the title font
  int lineHeight = 1;   ///< a line of the entries' font
  int onFirst = 1;      ///< entries on the first page (at least 1)
  int onOthers = 1;     ///< entries on each later page (at least 1)
  int pages = 0;        ///< 0 without entries
};

/// Lays out `entries` contents lines on pages of `geometry`.
ContentsLayout LayOutContents(const PageGeometry& geometry, int titleHeight, int lineHeight,
                              size_t entries);

/// Draws the body of contents page `index` (0-based): the entries that fall on it, each its
/// POU (or, unknown, its file alone) and file at the left and its page number at the right,
/// shortened by the header line's order, and the hash in full below, indented (cut at its
/// end only where the line cannot hold it). Appends each entry's rectangle (both lines) and
/// page to `*links`.
void DrawContentsPage(CDC* dc, const PageGeometry& geometry, const ContentsLayout& layout,
                      CFont* titleFont, CFont* textFont, const std::vector<ContentsEntry>& entries,
                      int index, std::vector<std::pair<RECT, int>>* links);

/// A bookmark: its title, the page it opens (from 1) and its parent (an index into the list
/// before it, or -1 at the top level).
struct Bookmark {
  int parent = -1;
  std::string title;
  int page = 0;
};

/// The bookmarks: "Contents" first when `contentsPage` is not 0; then, for each entry, a
/// bookmark for every folder of it not yet open (at the entry's page), and its own under its
/// parent entry's, else its innermost folder, titled with its POU and its file's name
/// ("FUNCTION_BLOCK FB2 (FB2.st, lines 3-40)"), or the file's name alone when the POU is
/// unknown.
std::vector<Bookmark> MakeBookmarks(const std::vector<ContentsEntry>& entries, int contentsPage);

}  // namespace tarvel::print
