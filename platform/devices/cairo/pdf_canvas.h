// The cairo device's PDF through our own writer (pdf/pdf_writer.h): the device's glyphs
// become text operators, one content stream per page.
//
// How it works. User space is the device's logical units, y down (one cm per page). A run
// of glyphs in one face and size is one TJ array after a Tm that places its first glyph;
// the glyphs after it are shown at the pen where they fall on it, and moved by a TJ number
// where not (the tracked pen is the advance the PDF's widths give). Each face is one
// Type0 font; its codes are given out as characters are first drawn, one per character, so
// that its ToUnicode map gives each character back however many share a glyph.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cairo/canvas.h"
#include "pdf/pdf_writer.h"
#include "platform/cairo_device.h"

namespace tarvel::dev::cairo_impl {

class PdfCanvas final : public Canvas {
 public:
  /// Opens the output (`options.openFile(0)`, else `options.path`); `*error` tells of
  /// failure.
  PdfCanvas(const CairoOptions& options, Status* error);
  ~PdfCanvas() override;

  void BeginPage();
  Status EndPage();
  Status Close();
  int osError() const { return m_writer->osError(); }
  pdf::Writer& writer() { return *m_writer; }
  /// The map from logical units to points (for links).
  double scale() const { return m_scale; }

  void SetColor(COLORREF color) override;
  void Glyphs(Font& font, Face* source, double width, std::span<const PlacedGlyph> glyphs,
              bool withText) override;
  void Cluster(Font& font, Face* source, double width, std::span<const PlacedGlyph> glyphs,
               std::string_view utf8) override;
  void BeginClip(const RECT& clip) override;
  void EndClip() override;
  void Fill(double x, double y, double width, double height) override;

 private:
  // The codes of one face, by character (pages of 256; 0: none yet) and, for glyphs with
  // no character, by glyph.
  struct FaceCodes {
    Face* face = nullptr;
    bool supported = true;  // false: a face the writer cannot embed (not TrueType)
    int resource = 0;
    std::vector<std::unique_ptr<std::array<uint16_t, 256>>> byChar;
    std::vector<std::pair<unsigned, uint16_t>> byGlyph;
  };
  FaceCodes& CodesOf(Face& face);
  unsigned CodeOf(FaceCodes& codes, const PlacedGlyph& g, double width);
  void EndArray();
  void EndText();

  std::unique_ptr<pdf::Writer> m_writer;
  std::function<void(PdfExtras&)> m_finish;  // CairoOptions::finishPdf
  Status m_error = Status::kOk;              // a face drawn that could not be embedded
  double m_scale = 1;
  double m_pageHeight = 0;
  std::vector<std::unique_ptr<FaceCodes>> m_faces;
  FaceCodes* m_last = nullptr;
  std::string* m_out = nullptr;  // the page's content stream
  // What the content stream has set, to write only what changes.
  bool m_inText = false;
  bool m_inArray = false;   // a TJ array is open
  bool m_inString = false;  // a string in it is open
  bool m_placed = false;    // the text matrix is the one below and the pen is known
  int m_font = -1;          // the resource selected; -1: none
  int m_bold = -1;          // rendering emboldened (1), plain (0), unknown (-1)
  double m_a = 0, m_c = 0, m_d = 0, m_y = 0, m_pen = 0;
};

}  // namespace tarvel::dev::cairo_impl
