// The inside of tarvel::dev::CairoDevice: its fonts, its sink and the page being drawn.
//
// How it works. Measuring never touches cairo: metrics and advances are table look-ups in
// the font catalog (cairo_fonts.h), the same for every sink. Drawing turns a run's bytes
// into glyph ids through the same tables, places each glyph at x plus the run's advances
// before it (cairo_impl::PlaceGlyph), and shows the run's own glyphs with one
// cairo_show_glyphs in the font's one scaled font, so a PDF holds one subset per face; the
// other glyphs (borrowed, missing, or scaled to their cells) go with their characters' text,
// one cairo_show_text_glyphs per face and size (ShowOthers). The run is clipped to its
// rectangle only when the ink of its glyphs (known per glyph from the outlines) could cross
// it, which keeps clip operators out of the PDF for the ordinary line that fits its
// rectangle. Runs that need no clip, underline or other glyphs wait while the font and
// colour stay the same and are shown together, at the latest when the page ends.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "cairo/cairo_fonts.h"
#include "cairo/cairo_sinks.h"
#include "platform/cairo_device.h"

namespace tarvel::dev {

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

  CairoDevice* m_owner;
  CairoOptions m_options;
  Status m_openError = Status::kOk;
  std::unique_ptr<cairo_impl::Sink> m_sink;
  std::unique_ptr<cairo_impl::FontCatalog> m_fonts;
  cairo_t* m_cr = nullptr;  // the page being drawn, or null
  int m_pages = 0;          // pages ended
  bool m_closed = false;
  // What the page context holds now, to set only what changes.
  cairo_scaled_font_t* m_currentFont = nullptr;
  COLORREF m_currentColor = CLR_INVALID;
  std::vector<cairo_glyph_t> m_glyphs;  // reused run after run
  /// A glyph drawn in another face or size than the font's own glyphs, or with its text
  /// (cairo_impl::GlyphInfo::NeedsText, PlaceGlyph).
  struct Other {
    cairo_impl::Face* source = nullptr;  // null: the font's own face
    double width = 0;                    // horizontal size, logical units per em
    bool scaled = false;                 // filled to its cells
    cairo_glyph_t glyph{};
    std::string text;  // UTF-8
  };
  std::vector<Other> m_others;  // of the run being drawn
  std::string m_text;           // reused by ShowOthers
  std::vector<cairo_text_cluster_t> m_textClusters;
  /// A character and the combining marks drawn back over it: shown as one cluster, so that
  /// a PDF's text (an ActualText span) gives them in reading order although their glyphs
  /// overlap.
  struct Cluster {
    cairo_impl::Face* source = nullptr;  // null: the font's own face
    double width = 0;                    // horizontal size, logical units per em
    std::vector<cairo_glyph_t> glyphs;
    std::string utf8;
  };
  std::vector<Cluster> m_clusters;  // of the run being drawn
  /// Shows the glyphs waiting in m_pending, in m_pendingFont and the current colour.
  void ShowPending();
  std::vector<cairo_glyph_t> m_pending;  // glyphs of earlier runs, not yet shown
  cairo_scaled_font_t* m_pendingFont = nullptr;
};

}  // namespace tarvel::dev
