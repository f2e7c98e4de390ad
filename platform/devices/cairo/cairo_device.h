// The inside of tarvel::dev::CairoDevice: its fonts, its output and the page being drawn.
//
// How it works. Measuring never touches cairo: metrics and advances are table look-ups in
// the font catalog (cairo_fonts.h), the same for every sink. Drawing turns a run's bytes
// into glyph ids through the same tables, places each glyph at x plus the run's advances
// before it (cairo_impl::PlaceGlyph), and hands the run to the page's canvas (canvas.h):
// cairo's, which shows the run's own glyphs with one cairo_show_glyphs in the font's one
// scaled font, so a PDF holds one subset per face, and the other glyphs (borrowed, missing,
// or scaled to their cells) with their characters' text, one cairo_show_text_glyphs per
// face and size (ShowOthers); or our own PDF writer's (pdf_canvas.h), which writes text
// operators. Both get the same glyphs at the same places. The run is clipped to its
// rectangle only when the ink of its glyphs (known per glyph from the outlines) could cross
// it, which keeps clip operators out of the PDF for the ordinary line that fits its
// rectangle. On cairo, runs that need no clip, underline or other glyphs wait while the font
// and colour stay the same and are shown together, at the latest when the page ends.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "cairo/cairo_fonts.h"
#include "cairo/cairo_sinks.h"
#include "cairo/canvas.h"
#include "cairo/pdf_canvas.h"
#include "platform/cairo_device.h"

namespace tarvel::dev {

namespace cairo_impl {

/// Draws on a cairo context (the cairo sinks' pages). Glyphs of one scaled font and colour
/// that need no text of their own wait and go to cairo in one call, at the latest when the
/// page ends: cairo's cost is mostly per call.
class CairoCanvas final : public Canvas {
 public:
  CairoCanvas(FontCatalog* fonts, cairo_t* cr) : m_fonts(fonts), m_cr(cr) {}
  void SetColor(COLORREF color) override;
  void Glyphs(Font& font, Face* source, double width, std::span<const PlacedGlyph> glyphs,
              bool withText) override;
  void Cluster(Font& font, Face* source, double width, std::span<const PlacedGlyph> glyphs,
               std::string_view utf8) override;
  void BeginClip(const RECT& clip) override;
  void EndClip() override;
  void Fill(double x, double y, double width, double height) override;
  void Flush() override;
  cairo_t* cr() const { return m_cr; }

 private:
  void Select(cairo_scaled_font_t* scaled);
  void Copy(std::span<const PlacedGlyph> glyphs);

  FontCatalog* m_fonts;
  cairo_t* m_cr;
  int m_clips = 0;
  cairo_scaled_font_t* m_currentFont = nullptr;
  std::vector<cairo_glyph_t> m_pending;  // glyphs not yet shown, in m_pendingFont
  cairo_scaled_font_t* m_pendingFont = nullptr;
  std::vector<cairo_glyph_t> m_glyphs;  // glyphs shown at once
  std::string m_text;                   // their text, when they carry it
  std::vector<cairo_text_cluster_t> m_textClusters;
};

}  // namespace cairo_impl

class CairoDevice::Impl {
 public:
  Impl(CairoDevice* owner, const CairoOptions& options);

  void Draw(const TextRun& run);
  void ShowOthers(cairo_impl::Font& font);
  void StartPage();
  void EndPage();
  bool Close();
  void Report(Status s) { m_owner->SetError(s); }
  /// Puts the named destination of the page just started, when pages are link targets.
  void MarkLinkTarget();
  /// The cairo context of the page being drawn, or null (none, or our own PDF).
  cairo_t* cr() const { return m_cairoCanvas ? m_cairoCanvas->cr() : nullptr; }
  int osError() const { return m_pdf ? m_pdf->osError() : m_sink->osError(); }

  CairoDevice* m_owner;
  CairoOptions m_options;
  Status m_openError = Status::kOk;
  // The fonts before the outputs, so that they outlive them: our PDF's subsets are made
  // from the bytes of the faces.
  std::shared_ptr<cairo_impl::FontCatalog> m_fonts;
  std::unique_ptr<cairo_impl::Sink> m_sink;                // cairo's output, or null
  std::unique_ptr<cairo_impl::PdfCanvas> m_pdf;            // our own PDF, or null
  std::unique_ptr<cairo_impl::CairoCanvas> m_cairoCanvas;  // the cairo page being drawn
  cairo_impl::Canvas* m_canvas = nullptr;                  // the page being drawn, or null
  int m_pages = 0;                                         // pages ended
  bool m_closed = false;
  COLORREF m_currentColor = CLR_INVALID;          // of the page being drawn
  std::vector<cairo_impl::PlacedGlyph> m_glyphs;  // reused run after run
  /// A glyph drawn in another face or size than the font's own glyphs, or with its text
  /// (cairo_impl::GlyphInfo::NeedsText, PlaceGlyph).
  struct Other {
    cairo_impl::Face* source = nullptr;  // null: the font's own face
    double width = 0;                    // horizontal size, logical units per em
    bool scaled = false;                 // filled to its cells
    cairo_impl::PlacedGlyph glyph{};
    size_t order = 0;  // of its face among the run's faces, as the run first meets them
  };
  std::vector<Other> m_others;                   // of the run being drawn
  std::vector<cairo_impl::Face*> m_otherFaces;   // reused by ShowOthers
  std::vector<cairo_impl::PlacedGlyph> m_group;  // reused by ShowOthers
  /// A character and the combining marks drawn back over it: shown as one cluster, so that
  /// a PDF's text (an ActualText span) gives them in reading order although their glyphs
  /// overlap.
  struct Cluster {
    cairo_impl::Face* source = nullptr;  // null: the font's own face
    double width = 0;                    // horizontal size, logical units per em
    std::vector<cairo_impl::PlacedGlyph> glyphs;
    std::string utf8;
  };
  std::vector<Cluster> m_clusters;  // of the run being drawn
};

}  // namespace tarvel::dev
