// The real output device: PDF (our own writer, or cairo's), PNG or SVG through cairo, with
// system fonts found through fontconfig and measured with FreeType. Hosts make one, hand it
// to tarvel::CreateDeviceContext, and start and end the pages.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/pdf_extras.h"

namespace tarvel::dev {

namespace cairo_impl {
class FontCatalog;
}
/// The fonts of a cairo device (its faces, fontconfig's answers, its measurements), for a
/// later device to take over (CairoOptions::fonts).
using CairoFonts = std::shared_ptr<cairo_impl::FontCatalog>;

/// What a cairo device writes.
enum class CairoSink {
  kPdf,  ///< one PDF file, one PDF page per host page
  kPng,  ///< one PNG file per page
  kSvg,  ///< one SVG file per page
};

/// How hard PNG pages are compressed. Either way a page drawn only in greys is stored as
/// 8-bit grey and one of at most 256 colours as an 8-bit palette, with exactly the pixels
/// drawn.
enum class PngCompression {
  kFast,   ///< quick to write (a few ms a page), files about half today's usual PNG
  kSmall,  ///< about a quarter smaller again, some twenty times slower to write
};

/// A page size in points (1/72 inch).
struct PageSize {
  double widthPt = 595.2756;   ///< A4
  double heightPt = 841.8898;  ///< A4

  static PageSize Points(double width, double height) { return {width, height}; }
  static PageSize Millimetres(double width, double height) {
    return {width * 72.0 / 25.4, height * 72.0 / 25.4};
  }
};

/// What writes a PDF.
enum class PdfWriter {
  kOwn,    ///< our own writer: text operators, embedded subsets, deflate on threads
  kCairo,  ///< cairo's PDF surface
};

/// How a cairo device is made.
struct CairoOptions {
  CairoSink sink = CairoSink::kPdf;
  /// PDF: the file. PNG and SVG: the name from which the page files are named; page n
  /// (from 1) goes to the name with "-NNNN" (n, at least four digits) inserted before the
  /// extension: "out/listing.png" gives "out/listing-0001.png", "out/listing-0002.png".
  /// Used as given (no pattern is expanded); existing files are replaced. Empty: the
  /// device starts in error (kWriteError) and writes nothing.
  std::string path;
  /// When set, opens the file of page `page` (from 1; 0 for the PDF) in place of `path`'s
  /// files: returns a descriptor open for writing, or -1 with errno set. The device writes
  /// the file's bytes to it from its start and never closes it (the caller owns it: it can
  /// flush, check and put the file in place). `path` still names the pages for PagePath.
  std::function<int(int page)> openFile;
  PageSize page;  ///< the same for every page
  /// Logical units per inch: one logical unit is one device dot (LOGPIXELSX/Y). Outside
  /// 1..100000 the device starts in error (kInvalidState) and uses 600.
  int resolution = 600;
  /// PNG only: pixels per inch of the image; 0 means `resolution` (one pixel per unit).
  /// An A4 page at 600 pixels per inch is 35 million pixels: for previews take 150.
  int rasterResolution = 0;
  /// PNG only: how the page files are compressed.
  PngCompression pngCompression = PngCompression::kFast;
  /// PNG only: threads that encode finished pages while the next ones are drawn; 0 encodes
  /// each page in the drawing thread at its EndPage. With threads, a page's write error is
  /// reported at a later EndPage or at Close.
  int pngThreads = 0;
  /// PNG only, optional: called in the drawing thread as each page ends, before it is
  /// encoded, with the page (from 1) and its pixels as drawn: `width` x `height` pixels of
  /// 0x00RRGGBB (the top byte undefined), rows `stride` bytes apart, valid during the call.
  std::function<void(int page, const unsigned char* pixels, int width, int height, int stride)>
      pageDrawn;
  /// PDF only: which writer makes it (the same pages either way). Our own embeds faces with
  /// TrueType outlines only: drawing in a face with CFF outlines is kBadFont.
  PdfWriter pdfWriter = PdfWriter::kOwn;
  /// PDF with our own writer only: threads that deflate finished pages while the next ones
  /// are drawn; 0 deflates each page in the drawing thread. The pages are written in order.
  int pdfThreads = 0;
  /// PDF with our own writer only, optional: called once at Close, after the last page and
  /// before the document's catalog and trailer, to add objects and catalog entries.
  std::function<void(PdfExtras& extras)> finishPdf;
  std::string title;    ///< PDF document title (UTF-8); empty: none
  std::string creator;  ///< PDF creator, the program and its version (UTF-8); empty: none
  /// PDF creation date, ISO 8601 ("2026-12-22T10:00:00"). Empty: from the environment's
  /// SOURCE_DATE_EPOCH (seconds, UTC) when set, else the current time. Set it, or
  /// SOURCE_DATE_EPOCH, for byte-stable output.
  std::string creationDate;
  /// Family of the font realised for an empty face name.
  std::string defaultFace = "DejaVu Sans Mono";
  /// Families tried first, in this order, for a character that a face lacks (before the
  /// built-in order below).
  std::vector<std::string> fallbackFamilies;
  /// Size, in tenths of a point, of a font realised with height 0 (an em height).
  int defaultPointSize = 100;
  /// Optional: the fonts of an earlier device (CairoDevice::fonts()), taken over when it had
  /// the same resolution, default face and size and fallback families (else the device
  /// makes its own): a host that measures on one device and draws on another so opens and
  /// looks up each face once. The devices are to be used one after the other, not at once.
  CairoFonts fonts;
};

/// The file of page `page` (from 1) of a PNG or SVG set named after `path`: "-NNNN" (at
/// least four digits) before the extension, as CairoOptions::path describes.
TARVEL_PLATFORM_API std::string NumberedPagePath(const std::string& path, int page);

/// A device on cairo (and our own PDF writer, CairoOptions::pdfWriter).
///
/// Use:
/// 1. Construct with the options; `status()` tells at once whether the output could be
///    opened (PDF) and the default font found.
/// 2. Pass it to `tarvel::CreateDeviceContext`; make fonts and draw through the GDI layer.
/// 3. `StartPage` / `EndPage` per page (the host's calls); PNG and SVG files are written at
///    `EndPage`; our PDF writer writes each page as it is compressed and the rest at
///    `Close`, cairo's the whole PDF at `Close` (a PDF closed without a page holds one blank
///    page).
///    PNG and SVG pages are white; PDF pages are the viewer's paper.
/// 4. `Close` (or destruction, which closes); `status()` then tells whether everything was
///    written. Errors never throw; the first one is kept and later drawing does nothing.
///
/// Fonts: `FontSpec::face` is looked up through fontconfig (weight and italic as asked;
/// a missing bold or italic style is synthesised; an unknown family gets fontconfig's
/// substitute). Metrics follow Windows' rules for TrueType fonts, from the font's tables,
/// with ppem the pixels per em (an integer) and every value rounded half away from zero:
/// - ppem = -height for height < 0; round(height x unitsPerEm / (winAscent + winDescent))
///   for height > 0; for height 0, round(defaultPointSize x resolution / 720).
/// - tmAscent = round(OS/2.usWinAscent x ppem / unitsPerEm),
///   tmDescent = round(OS/2.usWinDescent x ppem / unitsPerEm), tmHeight = their sum.
///   Without an OS/2 table: hhea ascender and -descender instead.
/// - tmInternalLeading = tmHeight - ppem (never below 0).
/// - tmExternalLeading = round(max(0, hhea.lineGap - ((winAscent + winDescent) -
///   (hhea.ascender - hhea.descender))) x ppem / unitsPerEm); without OS/2: the line gap.
/// - tmAveCharWidth = round(OS/2.xAvgCharWidth x ppem / unitsPerEm); the advance of "x"
///   when the font has no OS/2 table or a zero average.
/// - tmMaxCharWidth = round(hhea.advanceWidthMax x ppem / unitsPerEm).
/// - Advances: round(advance in font units x ppem / unitsPerEm) per glyph, unhinted, the
///   same for every sink; synthesised bold keeps the regular advances. A fixed-pitch face
///   is drawn scaled horizontally by rounded / exact advance (a fraction of a percent), so
///   that its glyphs' own advance is the rounded one and PDF text needs no corrections.
///
/// Characters: bytes are read in the process code page (`_getmbcp`, followed when it
/// changes), cut into characters by tarvel::CharLength: 1252 through a built-in table,
/// 932/936/949/950 through iconv, UTF-8 (65001) decoded by the device itself. A character
/// that the face lacks is borrowed from the first font that has it, in this order: the
/// `fallbackFamilies`; the Japanese and Chinese faces that set-up installs, the code page's
/// language first (Chinese for 936, 949 and 950, else Japanese); the fonts that fontconfig
/// ranks after the face's family (as Windows links fonts); the symbol face. It is drawn at
/// the same em size; its advance is that glyph's own, except in a fixed-pitch face, where
/// it fills cells (the missing glyph's advance), so that columns stay aligned: two for a
/// double-byte character or an East Asian wide UTF-8 character (CJK, kana, Hangul,
/// full-width forms, wide emoji), one for any other; its glyph is scaled horizontally to
/// exactly their width (so a PDF reader sees a word where the characters of a word stand,
/// and nothing overlaps). A byte or double-byte sequence that has no character in the code page, or
/// a character that no font has, measures and draws as the face's missing glyph (glyph 0); a
/// double-byte or wide one so shown is full width: two cells filled by the missing glyph.
/// Borrowed and missing glyphs are drawn with their character's text (a PDF's text reads
/// them as the characters they stand for; U+FFFD for a sequence with no character). In UTF-8 a byte
/// that begins no valid sequence is a bad byte: it measures and draws as U+FFFD, the replacement
/// character, one per byte. Control characters (codes below 32, and 127) measure with the font's
/// glyph for them (mostly the missing glyph) and draw nothing. A combining mark (tarvel::
/// IsCombiningMark: general category Mn or Me, e.g. U+0301 after an "e") measures 0,
/// whatever the font gives it, so "e" + U+0301 is exactly as wide as "e".
///
/// Drawing: each run's glyphs are placed at x plus the sum of the advances before them,
/// with the baseline at y + tmAscent, in the run's colour, clipped to the run's rectangle.
/// A combining mark that its font gives no advance is drawn at the pen, where such a glyph
/// hangs back over the character before; one with an advance of its own (the marks of a
/// fixed-pitch face fill a cell) is centred on the character before it. When both come
/// from the same face they are shown as one cluster (an ActualText span in a PDF), so that
/// text extraction gives the character and its marks in order; a mark borrowed from
/// another face than its character's is drawn in place too, but PDF readers may then take
/// it for a word of its own. A mark that begins a run is drawn at the pen.
/// Each font face is embedded once in a PDF, as a subset, whatever the sizes used.
class TARVEL_PLATFORM_API CairoDevice final : public Device {
 public:
  explicit CairoDevice(const CairoOptions& options);
  ~CairoDevice() override;  ///< closes the output when not closed yet
  CairoDevice(const CairoDevice&) = delete;
  CairoDevice& operator=(const CairoDevice&) = delete;

  int GetResolution() const override;
  FontId RealizeFont(const FontSpec& spec) override;
  FontMetrics GetMetrics(FontId font) override;
  void GetAdvances(FontId font, std::span<int, 256> advances) override;
  int GetCharAdvance(FontId font, const char* bytes, int length) override;
  /// Without loading the glyphs, as measuring a whole code page wants.
  void GetDoubleByteAdvances(FontId font, unsigned char lead,
                             std::span<int, 256> advances) override;
  void DrawRun(const TextRun& run) override;

  /// Page size in logical units (rounded).
  SIZE GetPageSize() const;
  /// The file of page `page` (from 1): the PDF's path for a PDF, else the numbered name.
  std::string PagePath(int page) const;
  /// Pages ended so far.
  int pageCount() const;
  /// The family of the face that fontconfig found for `font` (its first family name; ""
  /// when none could be loaded).
  std::string FoundFamily(FontId font) const;
  /// Whether that face is of the family asked for (one of its family names equals the
  /// asked one, case ignored), not a substitute.
  bool FoundAskedFamily(FontId font) const;
  /// Whether a face of `family` is installed (as a fallback family is looked up).
  bool FamilyInstalled(const std::string& family);
  /// The characters of `text` (bytes in the process code page) that no installed face draws
  /// in `font` (they show as the missing glyph), each once, with the offset of the first
  /// byte of its first occurrence, in the order met. Sequences that are no character of the
  /// code page are not counted.
  std::vector<std::pair<char32_t, size_t>> MissingCharacters(FontId font, std::string_view text);
  /// errno of the first failed open, write or close of an output file (ENOSPC for a full
  /// disk), 0 when none failed; status() is then kWriteError.
  int osError() const;
  /// The device's fonts, for a device made after it (CairoOptions::fonts).
  CairoFonts fonts() const;

  /// Navigation (PDF only; the other sinks ignore it, and so does a device in error).
  /// Texts are bytes in the process code page, as drawn; the PDF gets their characters.
  /// Pages count from 1 and may be pages not drawn yet; their top is the target (each PDF
  /// page has a named destination "page.N" there).
  ///
  /// An outline entry (a bookmark) titled `title` that opens page `page`, below the entry
  /// `parent` (kOutlineRoot: at the top level), shown open with its children when `open`.
  /// Returns its id, for its children (kOutlineRoot when the sink has no outline).
  int AddOutlineEntry(int parent, std::string_view title, int page, bool open = false);
  /// Makes `area` (logical units) of the page being drawn a link to page `page`. Outside a
  /// page it is a programmer error (the device's error becomes kInvalidState).
  void AddPageLink(const RECT& area, int page);
  static constexpr int kOutlineRoot = 0;

 protected:
  void OnStartPage() override;
  void OnEndPage() override;
  bool OnClose() override;

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tarvel::dev
