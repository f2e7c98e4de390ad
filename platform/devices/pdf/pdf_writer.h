// A PDF writer for listings: pages of text in a few embedded faces, links to pages, named
// destinations, bookmarks and the document information. Knows nothing of devices or GDI.
//
// How it works. Objects are numbered as they are asked for and written as soon as they are
// complete, through one buffered output whose every write is checked; the cross-reference
// table gathers their offsets. A page's content stream is built by the caller in a buffer
// the writer hands out and takes back; at EndPage it goes to deflate, on worker threads when
// there are some (a bounded queue: the drawing thread waits when it is full), and the
// compressed streams are written in page order, each at a fixed point of the drawing (when
// a set number of later pages are queued), so that the file does not hang on the threads'
// timing. Page objects, the fonts (subsets made with
// HarfBuzz's subsetter, CID-keyed, Identity-H, with a ToUnicode map and widths), the page
// tree, the named destinations, the outline, the information dictionary and the trailer
// (with a file identifier) are written at Close. Extra catalog entries, streams and other
// objects can be added by a caller before Close (document metadata, output intents,
// embedded files): AddObject, AddStream, SetCatalogEntry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_deflate.h"
#include "platform/device.h"
#include "platform/pdf_extras.h"

namespace tarvel::dev::pdf {

/// Appends `v` with at most `decimals` decimals (trailing zeros dropped), as PDF numbers are
/// written; values beyond +-1e15 are clamped.
void AppendNumber(std::string* out, double v, int decimals = 3);
/// Appends a PDF text string: UTF-16BE with a byte-order mark in hexadecimal (<FEFF...>).
void AppendTextString(std::string* out, std::string_view utf8);
/// Appends a PDF literal string of bytes, escaped: (...).
void AppendLiteral(std::string* out, std::string_view bytes);

/// The glyphs of one face that a document uses, by the codes its pages show: each code is
/// one glyph with one text, so that the ToUnicode map gives every character as itself even
/// where faces draw several characters with one glyph (the missing glyph above all).
struct FontUse {
  std::string file;  // the font file and the face's index in it
  int index = 0;
  /// The file's bytes when the caller holds them in memory for as long as the writer lives
  /// (read from `file` otherwise).
  const unsigned char* data = nullptr;
  size_t size = 0;
  std::string postscriptName;  // for the font's name; made from the file when empty
  // The face's own values, in font units.
  int unitsPerEm = 1000;
  int ascent = 0, descent = 0, capHeight = 0;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool fixedPitch = false, italic = false, bold = false;
  /// Code c (from 1) shows glyph glyphs[c] with text texts[c] (UTF-8) and advances
  /// widths[c] thousandths of the em. Entry 0 is unused.
  std::vector<unsigned> glyphs{0};
  std::vector<std::string> texts{std::string()};
  std::vector<double> widths{0};
  /// Adds a code; returns it (at most 65535 codes: 0 beyond).
  unsigned Add(unsigned glyph, std::string text, double width);
};

/// The document information.
struct DocumentInfo {
  std::string title;         // UTF-8; empty: none
  std::string creator;       // UTF-8; empty: none
  std::string creationDate;  // ISO 8601 as CairoOptions has it; empty: now
  std::string producer;      // UTF-8; empty: none
};

/// One PDF being written.
///
/// Use: construct with the descriptor; per page BeginPage, write operators into content(),
/// AddLink, EndPage; fonts with AddFont (a resource name "/Fn"), before or during pages,
/// their codes filled as pages use them; AddOutline any time; Close. Every call after an
/// error does nothing; status() and osError() tell the first error.
class Writer final : public PdfExtras {
 public:
  /// Writes to `fd` (closed at Close when `ownsFd`). `threads` deflate threads (0: deflate
  /// in the calling thread). Page size in points.
  Writer(int fd, bool ownsFd, double widthPt, double heightPt, int threads, DocumentInfo info);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  /// Registers a face; the number n of its resource name "/Fn".
  int AddFont(std::unique_ptr<FontUse> font);
  FontUse& font(int n) { return *m_fonts[static_cast<size_t>(n)]; }

  void BeginPage();
  /// The content stream of the page begun, to append operators to.
  std::string& content() { return *m_content; }
  /// A link on the page being drawn from `rect` (points, from the page's bottom left:
  /// x0 y0 x1 y1) to the top of page `page` (from 1, drawn or not yet).
  void AddLink(double x0, double y0, double x1, double y1, int page);
  void EndPage();
  int pages() const { return m_pageCount; }

  /// An outline entry under `parent` (0: the top level) titled `title` (UTF-8) that opens
  /// page `page`; open: its children shown. Returns its id (from 1).
  int AddOutline(int parent, std::string_view title, int page, bool open);

  /// Extension points, for what a document of a stricter kind adds: a new object number;
  /// an object written now with the given body (dictionary or array text); a stream written
  /// now (`dictionary` without /Length and /Filter, which are added; deflated when
  /// `compress`); and an entry of the catalog ("/Metadata 12 0 R").
  int NewObject() override;
  void AddObject(int number, std::string_view body) override;
  void AddStream(int number, std::string_view dictionary, std::string_view data,
                 bool compress) override;
  void SetCatalogEntry(std::string_view key, std::string_view value) override;
  void SetNamesEntry(std::string_view key, std::string_view value) override;
  /// The file identifier written in the trailer (both halves): from the information and
  /// the page contents, so that the same document gets the same identifier.
  std::array<unsigned char, 16> FileId() override;
  std::string_view CreationDate() override { return m_date; }

  /// Finishes the document, `extras` called (when given) once the pages are written and
  /// before the catalog; kOk when every byte was written (and the file closed).
  Status Close(const std::function<void(PdfExtras&)>& extras = {});
  Status status() const { return m_status; }
  int osError() const { return m_osError; }

 private:
  struct Outline {
    int parent = 0;
    std::string title;
    int page = 1;
    bool open = false;
    int object = 0;
    std::vector<int> children;
  };
  struct Page {
    int object = 0;
    int contentObject = 0;
    std::vector<int> annotations;
  };

  void Fail(Status s, int err = 0);
  void Put(std::string_view bytes);
  void Flush();
  void StartObject(int number);
  void WriteStreamObject(int number, std::string_view dictionary, std::string_view data,
                         bool deflated);
  /// Writes the oldest stream queued, once compressed; false when none is queued.
  bool WriteOldest();
  void WriteFont(int n);
  void WriteOutlines(int rootObject);

  int m_fd;
  bool m_ownsFd;
  double m_width, m_height;
  DocumentInfo m_info;
  std::string m_date;  // the creation date as written
  Status m_status = Status::kOk;
  int m_osError = 0;
  bool m_closed = false;
  uint64_t m_offset = 0;
  std::string m_buffer;             // bytes not yet written to the file
  std::string m_object;             // an object being composed
  std::string m_head;               // a stream's dictionary being composed
  std::vector<uint64_t> m_xref{0};  // offset by object number; 0: not written yet
  int m_pagesObject = 0, m_resourcesObject = 0;
  std::vector<Page> m_pages;
  int m_pageCount = 0;
  bool m_inPage = false;
  std::string* m_content = nullptr;
  std::vector<std::unique_ptr<FontUse>> m_fonts;
  std::vector<int> m_fontObjects;
  std::vector<Outline> m_outlines{Outline{}};  // entry 0 is the root
  std::vector<std::pair<std::string, std::string>> m_catalog;
  std::vector<std::pair<std::string, std::string>> m_names;  // beside /Dests
  std::array<unsigned char, 16> m_id{};
  uint64_t m_idHash = 0;
  std::unique_ptr<DeflatePool> m_pool;
  std::unique_ptr<DeflatePool::Job> m_pendingJob;  // of the page being drawn
  int m_queued = 0;                                // streams in the pool, not yet written
  std::vector<unsigned char> m_packed;             // AddStream's output
};

}  // namespace tarvel::dev::pdf
