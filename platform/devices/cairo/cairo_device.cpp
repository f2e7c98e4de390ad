// The cairo device: measuring from the font catalog, drawing runs on a canvas (cairo, or our
// own PDF writer).
#include "cairo/cairo_device.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/mbcs.h"

namespace tarvel::dev {

using cairo_impl::Font;
using cairo_impl::GlyphInfo;

namespace {

// Bounds both resolutions in the Impl constructor; a value beyond it is replaced there and
// reported as kInvalidState.
constexpr int kMaxResolution = 100000;

// How far synthesised styles move ink beyond the outline's box, per unit of the box.
constexpr double kObliqueReach = 0.2;
// At 160 ppem this widens the ink box by 10 units on each side, and kObliqueReach by 32.
constexpr double kBoldReach = 1.0 / 16;

}  // namespace

// ---------------------------------------------------------------------------------------

namespace cairo_impl {

// m_currentFont mirrors the font set in the cairo context, so repeated sets are skipped. Code that
// changes the context's font by another route must reset it, as EndClip does.
void CairoCanvas::Select(cairo_scaled_font_t* scaled) {
  if (scaled == m_currentFont) return;
  cairo_set_scaled_font(m_cr, scaled);
  m_currentFont = scaled;
}

void CairoCanvas::Copy(std::span<const PlacedGlyph> glyphs) {
  m_glyphs.clear();
  for (const PlacedGlyph& g : glyphs) m_glyphs.push_back({g.index, g.x, g.y});
}

// Draws with m_pendingFont, the font the glyphs were queued under, not the one a caller is about
// to use. The methods that change colour or clip call this first, so that queued glyphs are
// painted in the state they were queued in.
void CairoCanvas::Flush() {
  if (m_pending.empty()) return;
  Select(m_pendingFont);
  cairo_show_glyphs(m_cr, m_pending.data(), static_cast<int>(m_pending.size()));
  m_pending.clear();
}

void CairoCanvas::SetColor(COLORREF color) {
  Flush();
  // COLORREF channels run from 0 to 255 and cairo's from 0 to 1, so 51 becomes 0.2.
  cairo_set_source_rgb(m_cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                       GetBValue(color) / 255.0);
}

// Picks one of three routes: unclipped glyphs without text join the pending batch, clipped ones
// are shown at once, and glyphs with text go out with one cluster each. The batch keeps only
// indexes and positions, so glyphs that carry characters cannot wait in it.
void CairoCanvas::Glyphs(Font& font, Face* source, double width,
                         std::span<const PlacedGlyph> glyphs, bool withText) {
  cairo_scaled_font_t* scaled = m_fonts->ScaledFor(font, source, width);
  if (scaled == nullptr) return;  // its glyphs are not drawn; the rest are
  if (m_clips == 0 && !withText) {
    // Unclipped glyphs wait while the font stays the same.
    if (scaled != m_pendingFont) Flush();
    // Safe to replace here: either the font is the same or the flush above has emptied the queue.
    m_pendingFont = scaled;
    for (const PlacedGlyph& g : glyphs) m_pending.push_back({g.index, g.x, g.y});
    return;
  }
  Flush();
  Select(scaled);
  Copy(glyphs);
  if (!withText) {
    cairo_show_glyphs(m_cr, m_glyphs.data(), static_cast<int>(m_glyphs.size()));
    return;
  }
  // Each glyph a cluster of its character (U+FFFD for none).
  m_text.clear();
  m_textClusters.clear();
  // Cairo requires the clusters to add up to exactly the bytes and glyphs passed. Here "A" gives
  // the cluster {1, 1}, and a glyph without a character gives {3, 1} for the three bytes of
  // U+FFFD.
  for (const PlacedGlyph& g : glyphs) {
    const size_t before = m_text.size();
    AppendUtf8(g.ch == kNoChar ? kReplacementChar : g.ch, &m_text);
    m_textClusters.push_back({static_cast<int>(m_text.size() - before), 1});
  }
  cairo_show_text_glyphs(m_cr, m_text.data(), static_cast<int>(m_text.size()), m_glyphs.data(),
                         static_cast<int>(m_glyphs.size()), m_textClusters.data(),
                         static_cast<int>(m_textClusters.size()),
                         static_cast<cairo_text_cluster_flags_t>(0));
}

// Ties the whole of utf8 to all the glyphs as one cluster, so a base and its marks are read back
// together. A one-byte letter with a two-byte mark gives {3, 2}.
void CairoCanvas::Cluster(Font& font, Face* source, double width,
                          std::span<const PlacedGlyph> glyphs, std::string_view utf8) {
  Flush();
  cairo_scaled_font_t* scaled = m_fonts->ScaledFor(font, source, width);
  if (scaled == nullptr) return;
  Select(scaled);
  Copy(glyphs);
  const cairo_text_cluster_t one = {static_cast<int>(utf8.size()),
                                    static_cast<int>(m_glyphs.size())};
  cairo_show_text_glyphs(m_cr, utf8.data(), static_cast<int>(utf8.size()), m_glyphs.data(),
                         static_cast<int>(m_glyphs.size()), &one, 1,
                         static_cast<cairo_text_cluster_flags_t>(0));
}

// Must be paired with EndClip. The flush keeps glyphs queued earlier out of the new clip, and a
// nonzero m_clips stops Glyphs from queueing until the clip ends.
void CairoCanvas::BeginClip(const RECT& clip) {
  Flush();
  cairo_save(m_cr);
  // Converting before subtracting keeps a very wide rectangle from overflowing LONG.
  cairo_rectangle(m_cr, clip.left, clip.top, static_cast<double>(clip.right) - clip.left,
                  static_cast<double>(clip.bottom) - clip.top);
  cairo_clip(m_cr);
  ++m_clips;
}

void CairoCanvas::EndClip() {
  Flush();
  cairo_restore(m_cr);
  --m_clips;
  m_currentFont = nullptr;  // restored with the state
}

// Flushing first keeps the paint order: glyphs queued before the rectangle end up beneath it.
void CairoCanvas::Fill(double x, double y, double width, double height) {
  Flush();
  cairo_rectangle(m_cr, x, y, width, height);
  cairo_fill(m_cr);
}

}  // namespace cairo_impl

// Errors are collected in m_openError rather than thrown, and bad resolutions are replaced by
// usable ones, so that the rest of the construction can go on. The CairoDevice constructor passes
// the error on.
CairoDevice::Impl::Impl(CairoDevice* owner, const CairoOptions& options)
    : m_owner(owner), m_options(options) {
  if (m_options.resolution < 1 || m_options.resolution > kMaxResolution ||
      m_options.rasterResolution < 0 || m_options.rasterResolution > kMaxResolution) {
    m_openError = Status::kInvalidState;
    m_options.resolution = 600;
    m_options.rasterResolution = 0;
  }
  Status sinkError = Status::kOk;
  cairo_matrix_t ctm;
  if (m_options.sink == CairoSink::kPdf && m_options.pdfWriter == PdfWriter::kOwn) {
    m_pdf = std::make_unique<cairo_impl::PdfCanvas>(m_options, &sinkError);
    cairo_matrix_init_scale(&ctm, m_pdf->scale(), m_pdf->scale());
  } else {
    m_sink = cairo_impl::MakeSink(m_options, &sinkError);
    ctm = m_sink->ctm();
  }
  // A resolution error found earlier wins over the sink's; an empty path, tested next, overrides
  // both.
  if (m_openError == Status::kOk) m_openError = sinkError;
  // Without a name, page files would land in the working folder as "-0001.png".
  if (m_options.path.empty()) m_openError = Status::kWriteError;
  // A defaultPointSize of 100 at resolution 600 gives 100 * 600 / 720, about 83 pixels per em.
  long defaultPpem = cairo_impl::ScaleRound(std::clamp(m_options.defaultPointSize, 1, 100000),
                                            m_options.resolution, 720);
  // A catalog handed in is taken over only if it serves the same default face, size and fallback
  // families; it is then switched to this sink's matrix. Otherwise the device builds its own.
  if (m_options.fonts &&
      m_options.fonts->Serves(m_options.defaultFace, static_cast<int>(defaultPpem),
                              m_options.fallbackFamilies)) {
    m_fonts = std::move(m_options.fonts);
    m_fonts->UseCtm(ctm);
  } else {
    m_fonts = std::make_shared<cairo_impl::FontCatalog>(
        m_options.defaultFace, static_cast<int>(defaultPpem), ctm, m_options.fallbackFamilies);
  }
  // Drops the reference in the options either way, so a catalog that was turned down is not kept
  // alive by this device.
  m_options.fonts.reset();
}

void CairoDevice::Impl::StartPage() {
  if (m_owner->status() != Status::kOk) return;
  // Makes the first run drawn on the page set its colour, since Draw skips SetColor when the
  // colour is unchanged.
  m_currentColor = CLR_INVALID;
  if (m_pdf) {
    m_pdf->BeginPage();
    m_canvas = m_pdf.get();
    return;
  }
  Status error = Status::kOk;
  // m_pages counts the pages already ended, so the first page is number 1. EndPage raises the
  // count before it calls the sink and so passes the same number.
  cairo_t* cr = m_sink->BeginPage(m_pages + 1, &error);
  if (error != Status::kOk) Report(error);
  if (cr == nullptr) return;
  m_cairoCanvas = std::make_unique<cairo_impl::CairoCanvas>(m_fonts.get(), cr);
  m_canvas = m_cairoCanvas.get();
  MarkLinkTarget();
}

// The page is counted even if it could not start, so later pages keep their numbers.
void CairoDevice::Impl::EndPage() {
  ++m_pages;
  if (m_canvas == nullptr) return;  // the page could not start; its error is already kept
  // The batch lives in the canvas, so it must be drawn before the canvas is destroyed and the sink
  // finishes the page.
  m_canvas->Flush();
  m_canvas = nullptr;
  m_cairoCanvas.reset();
  const Status s = m_pdf ? m_pdf->EndPage() : m_sink->EndPage(m_pages);
  if (s != Status::kOk) Report(s);
}

// Only the first call reaches the writer or sink. A later call returns true even if the first one
// failed; that failure has already gone to Report.
bool CairoDevice::Impl::Close() {
  if (m_closed) return true;
  m_closed = true;
  const Status s = m_pdf ? m_pdf->Close() : m_sink->Close();
  if (s != Status::kOk) Report(s);
  return s == Status::kOk;
}

// The glyphs that are not the font's own at its own size, or that carry their text: one
// call per face and size, each glyph with the text of its character, so that a PDF reads
// every one back as the character it stands for.
void CairoDevice::Impl::ShowOthers(Font& font) {
  // The faces come in the order the run first meets them, not by their addresses, which
  // differ from one run of the program to the next: the same text gives the same operators
  // and the same fonts in the same order every time.
  m_otherFaces.clear();
  // Sources met as B, A, B get the orders 0, 1, 0.
  for (Other& o : m_others) {
    const auto known = std::find(m_otherFaces.begin(), m_otherFaces.end(), o.source);
    o.order = static_cast<size_t>(known - m_otherFaces.begin());
    if (known == m_otherFaces.end()) m_otherFaces.push_back(o.source);
  }
  // Brings equal source and width together for the grouping loop below. Being stable, it leaves
  // the glyphs of one group in the order of the run.
  std::stable_sort(m_others.begin(), m_others.end(), [](const Other& a, const Other& b) {
    return a.order != b.order ? a.order < b.order : a.width < b.width;
  });
  for (size_t i = 0; i < m_others.size();) {
    const size_t first = i;
    m_group.clear();
    for (; i < m_others.size() && m_others[i].source == m_others[first].source &&
           m_others[i].width == m_others[first].width;
         ++i)
      m_group.push_back(m_others[i].glyph);
    m_canvas->Glyphs(font, m_others[first].source, m_others[first].width, m_group, true);
  }
}

// Works in two passes. The first places each character's glyph in m_glyphs, m_others or m_clusters
// and grows a box around the ink; the second draws those lists. Knowing the box beforehand shows
// whether there is anything to draw and whether a clip is needed.
void CairoDevice::Impl::Draw(const TextRun& run) {
  if (m_owner->status() != Status::kOk) return;  // after an error nothing more is drawn
  if (m_canvas == nullptr) {
    Report(Status::kInvalidState);
    return;
  }
  Font* font = m_fonts->Get(run.font);
  if (font == nullptr) {
    Report(Status::kBadFont);
    return;
  }
  const RECT& clip = run.clip;
  // These cases draw nothing and report no error, unlike an unknown font id.
  if (font->face == nullptr || run.bytes == nullptr || run.advances == nullptr || run.length <= 0 ||
      clip.right <= clip.left || clip.bottom <= clip.top)
    return;
  m_fonts->Sync();

  cairo_impl::Face& face = *font->face;
  const double em = face.tables().unitsPerEm;
  const double scale = font->ppem / em;
  const CharRule& rule = CurrentCharRule();
  const auto* bytes = reinterpret_cast<const unsigned char*>(run.bytes);
  // run.y is the top of the line: y 100 with ascent 80 puts the baseline at 180. As y grows
  // downwards, ink above the baseline is subtracted further on.
  const double baseline = static_cast<double>(run.y) + font->metrics.ascent;
  // The box starts inside out, so left stays greater than right until some ink is added. The
  // infinities also survive the widening for synthesised styles, which the test for no ink relies
  // on.
  double inkLeft = HUGE_VAL, inkRight = -HUGE_VAL, inkTop = HUGE_VAL, inkBottom = -HUGE_VAL;

  m_glyphs.clear();
  m_others.clear();
  m_clusters.clear();
  // Glyphs are marked rather than erased during the loop, because baseGlyph is an index into these
  // vectors and erasing would shift it.
  constexpr unsigned kTaken = ~0U;  // a glyph moved into a cluster
  long x = run.x;
  // The last character that is no mark: where, how wide, and its glyph (-1: none drawn;
  // in m_others when baseOther).
  long baseX = run.x, baseAdvance = -1;
  int baseByte = 0, baseLength = 0, baseGlyph = -1, baseCluster = -1;
  bool baseOther = false;
  cairo_impl::Face* baseSource = nullptr;
  for (int i = 0; i < run.length;) {
    const int len = CharLength(rule, bytes + i, static_cast<size_t>(run.length - i));
    // Stays 0 for single bytes and for encodings other than UTF-8, so combining marks are
    // recognised only in multi-byte UTF-8 characters.
    const char32_t c = rule.utf8 && len > 1 ? DecodeUtf8(bytes + i, len) : 0;
    const GlyphInfo& g = m_fonts->GlyphOf(*font, bytes + i, len);
    // The other bytes carry 0 by the run's rule; counted if not.
    long advance = 0;
    for (int k = 0; k < len; ++k) advance += run.advances[i + k];
    const bool mark = c != 0 && IsCombiningMark(c);
    // The base is reset even for a character that draws nothing. A mark after such a character can
    // still be centred on its advance, but finds no glyph to join.
    if (!mark) {
      baseX = x;
      baseAdvance = advance;
      baseByte = i;
      baseLength = len;
      baseGlyph = -1;
      baseCluster = -1;
    }
    if (g.draws) {
      cairo_impl::GlyphPlace place =
          cairo_impl::PlaceGlyph(*font, g, static_cast<double>(x), advance);
      // A combining mark measures 0 (FontCatalog::CharAdvance). One that the font gives no
      // advance hangs back over the character before from the pen, as fonts draw them. One
      // with an advance of its own (a fixed-pitch face's cell) is set in the middle of that
      // character, in its own size, in one cluster with it when both come from one face at
      // that size, so that a PDF's text still reads them in order.
      const double ownWidth = g.source == nullptr ? font->width : font->ppem;
      const double own = g.advance * ownWidth / em;  // the glyph's own advance
      // A mark at the start of the run has no base, baseAdvance still being -1, and stays where
      // PlaceGlyph put it.
      const bool over = mark && own > 0 && baseAdvance >= 0;
      // With the base at 100, 40 wide, and a mark 30 wide, the mark starts at 105.
      if (over) place = {baseX + (baseAdvance - own) / 2, ownWidth, false};
      const bool other = g.NeedsText() || place.scaled;
      // A cluster is drawn with one source and one width, so the mark must share both with its
      // base. A scaled base was set at another width and is ruled out.
      const bool joins = over && baseGlyph >= 0 && g.source == baseSource &&
                         (!baseOther || !m_others[static_cast<size_t>(baseGlyph)].scaled);
      const cairo_impl::PlacedGlyph glyph = {g.glyph, place.x, baseline, g.character, g.advance};
      if (joins) {
        // The first mark moves its base into a new cluster; further marks on the same base are
        // appended to that cluster.
        if (baseCluster < 0) {
          cairo_impl::PlacedGlyph& taken = baseOther
                                               ? m_others[static_cast<size_t>(baseGlyph)].glyph
                                               : m_glyphs[static_cast<size_t>(baseGlyph)];
          Cluster cluster;
          cluster.source = baseSource;
          cluster.width = ownWidth;
          cluster.glyphs.push_back(taken);
          // Only UTF-8 runs get here, and a lone byte from 0x80 up is not valid UTF-8, so U+FFFD
          // stands in for it.
          const bool bad = baseLength == 1 && bytes[baseByte] >= 0x80;
          cluster.utf8 = bad ? "\xEF\xBF\xBD"
                             : std::string(run.bytes + baseByte, static_cast<size_t>(baseLength));
          // Must follow the copy into the cluster, which would otherwise receive the marker
          // instead of the glyph's index.
          taken.index = kTaken;
          m_clusters.push_back(std::move(cluster));
          baseCluster = static_cast<int>(m_clusters.size()) - 1;
        }
        Cluster& cluster = m_clusters[static_cast<size_t>(baseCluster)];
        cluster.glyphs.push_back(glyph);
        cluster.utf8.append(run.bytes + i, static_cast<size_t>(len));
      } else if (!other) {
        m_glyphs.push_back(glyph);
      } else {
        m_others.push_back({g.source, place.width, place.scaled, glyph});
      }
      // Marks leave the base alone, so two marks in a row are both centred on the same character.
      if (!mark) {
        baseSource = g.source;
        baseOther = other;
        baseGlyph = static_cast<int>(other ? m_others.size() : m_glyphs.size()) - 1;
      }
      const cairo_impl::InkBox& ink = face.InkOf(g);
      if (!ink.empty) {
        // Ink boxes are in font units. Width follows the glyph's own placement, which may be
        // scaled, while height follows the font's ppem.
        const double scaleX = place.width / em;
        inkLeft = std::min(inkLeft, place.x + ink.xMin * scaleX);
        inkRight = std::max(inkRight, place.x + ink.xMax * scaleX);
        inkTop = std::min(inkTop, baseline - ink.yMax * scale);
        inkBottom = std::max(inkBottom, baseline - ink.yMin * scale);
      }
    }
    x += advance;
    i += len;
  }
  // The indexes into both lists are no longer used, so the marked glyphs can go.
  if (!m_clusters.empty()) {
    std::erase_if(m_glyphs, [](const cairo_impl::PlacedGlyph& g) { return g.index == kTaken; });
    std::erase_if(m_others, [](const Other& o) { return o.glyph.index == kTaken; });
  }
  // The flags act as factors of 0 or 1: at 160 ppem with both set, the reach is 160 * 0.2625 = 42.
  if (font->syntheticItalic || face.syntheticBold) {
    const double reach =
        font->ppem * (kObliqueReach * font->syntheticItalic + kBoldReach * face.syntheticBold);
    inkLeft -= reach;
    inkRight += reach;
    inkTop -= reach;
    inkBottom += reach;
  }
  // The offset gives the middle of the line: baseline 180, offset 10 and thickness 4 make it run
  // from 188 to 192.
  const double underlineTop = baseline + font->underlineOffset - font->underlineThickness / 2.0;
  // Adding the underline to the box lets a run of underlined blanks get past the test for no ink.
  if (run.underline && x > run.x) {
    inkLeft = std::min(inkLeft, static_cast<double>(run.x));
    inkRight = std::max(inkRight, static_cast<double>(x));
    inkTop = std::min(inkTop, underlineTop);
    inkBottom = std::max(inkBottom, underlineTop + font->underlineThickness);
  }
  if (inkLeft > inkRight) return;  // nothing with ink (blanks, controls)

  // Ink that just touches the edge counts as inside. Avoiding needless clips matters because
  // CairoCanvas batches glyphs across runs only while unclipped.
  const bool clipped =
      inkLeft < clip.left || inkRight > clip.right || inkTop < clip.top || inkBottom > clip.bottom;
  // The colour has to be set before BeginClip saves the state. Set inside the clip, it would be
  // undone by EndClip while m_currentColor still named it.
  if (run.color != m_currentColor) {
    m_canvas->SetColor(run.color);
    m_currentColor = run.color;
  }
  if (clipped) m_canvas->BeginClip(clip);
  if (!m_glyphs.empty()) m_canvas->Glyphs(*font, nullptr, font->width, m_glyphs, false);
  if (!m_others.empty()) ShowOthers(*font);
  for (const Cluster& cluster : m_clusters)
    m_canvas->Cluster(*font, cluster.source, cluster.width, cluster.glyphs, cluster.utf8);
  if (run.underline && x > run.x)
    m_canvas->Fill(run.x, underlineTop, static_cast<double>(x - run.x), font->underlineThickness);
  if (clipped) m_canvas->EndClip();
}

// ---------------------------------------------------------------------------------------

CairoDevice::CairoDevice(const CairoOptions& options)
    : m_impl(std::make_unique<Impl>(this, options)) {
  if (m_impl->m_openError != Status::kOk) SetError(m_impl->m_openError);
  // The default font must be there: without it nothing could be measured sensibly.
  bool ok = false;
  // The getters fall back to font 0 and use it without a null check, so they depend on this
  // default font having been realised.
  m_impl->m_fonts->Realize(FontSpec{}, &ok);
  if (!ok) SetError(Status::kBadFont);
}

// Closes while m_impl still exists, as OnClose needs it; Impl::Close ignores a repeated call.
CairoDevice::~CairoDevice() { Close(); }

int CairoDevice::GetResolution() const { return m_impl->m_options.resolution; }

// An id is returned even on failure, so a caller learns of the bad font only from the device's
// status.
FontId CairoDevice::RealizeFont(const FontSpec& spec) {
  bool ok = false;
  FontId id = m_impl->m_fonts->Realize(spec, &ok);
  if (!ok) SetError(Status::kBadFont);
  return id;
}

// An unknown id sets the error but still yields the default font's metrics, so the caller gets
// usable numbers. The advance getters do the same.
FontMetrics CairoDevice::GetMetrics(FontId font) {
  m_impl->m_fonts->Sync();
  Font* f = m_impl->m_fonts->Get(font);
  if (f == nullptr) {
    SetError(Status::kBadFont);
    f = m_impl->m_fonts->Get(0);  // the default font, realised at construction
  }
  return f->metrics;
}

void CairoDevice::GetAdvances(FontId font, std::span<int, 256> advances) {
  m_impl->m_fonts->Sync();
  Font* f = m_impl->m_fonts->Get(font);
  if (f == nullptr) {
    SetError(Status::kBadFont);
    f = m_impl->m_fonts->Get(0);
  }
  std::copy(f->advances.begin(), f->advances.end(), advances.begin());
}

int CairoDevice::GetCharAdvance(FontId font, const char* bytes, int length) {
  m_impl->m_fonts->Sync();
  Font* f = m_impl->m_fonts->Get(font);
  if (f == nullptr) {
    SetError(Status::kBadFont);
    f = m_impl->m_fonts->Get(0);
  }
  // Single bytes are not measured here; their widths come from GetAdvances.
  if (bytes == nullptr || length < 2) return 0;
  return m_impl->m_fonts->CharAdvance(*f, reinterpret_cast<const unsigned char*>(bytes), length);
}

void CairoDevice::GetDoubleByteAdvances(FontId font, unsigned char lead,
                                        std::span<int, 256> advances) {
  m_impl->m_fonts->Sync();
  Font* f = m_impl->m_fonts->Get(font);
  if (f == nullptr) {
    SetError(Status::kBadFont);
    f = m_impl->m_fonts->Get(0);
  }
  m_impl->m_fonts->DoubleAdvanceRow(*f, lead, advances);
}

void CairoDevice::DrawRun(const TextRun& run) { m_impl->Draw(run); }

// Page sizes are in points, 72 to the inch: 595 points at 600 dpi are 4958.3, rounded to 4958.
SIZE CairoDevice::GetPageSize() const {
  const int dpi = m_impl->m_options.resolution;
  return {static_cast<LONG>(std::lround(m_impl->m_options.page.widthPt * dpi / 72.0)),
          static_cast<LONG>(std::lround(m_impl->m_options.page.heightPt * dpi / 72.0))};
}

std::string CairoDevice::PagePath(int page) const {
  // A PDF holds all its pages in one file, so the page number plays no part.
  if (m_impl->m_options.sink == CairoSink::kPdf) return m_impl->m_options.path;
  return cairo_impl::NumberedPath(m_impl->m_options.path, page);
}

int CairoDevice::pageCount() const { return m_impl->m_pages; }

std::string CairoDevice::FoundFamily(FontId font) const {
  const cairo_impl::Font* f = m_impl->m_fonts->Get(font);
  return f != nullptr && f->face != nullptr ? f->foundFamily : std::string();
}

bool CairoDevice::FoundAskedFamily(FontId font) const {
  const cairo_impl::Font* f = m_impl->m_fonts->Get(font);
  return f != nullptr && f->face != nullptr && f->familyAsked;
}

bool CairoDevice::FamilyInstalled(const std::string& family) {
  return m_impl->m_fonts->FamilyInstalled(family);
}

// Lists each missing character once, with the byte offset where it first occurs, in text order. If
// X is missing, "aXbX" gives the single entry (X, 1).
std::vector<std::pair<char32_t, size_t>> CairoDevice::MissingCharacters(FontId font,
                                                                        std::string_view text) {
  std::vector<std::pair<char32_t, size_t>> missing;
  m_impl->m_fonts->Sync();
  Font* f = m_impl->m_fonts->Get(font);
  if (f == nullptr || f->face == nullptr) return missing;
  const CharRule& rule = CurrentCharRule();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::unordered_set<char32_t> met;
  for (size_t i = 0; i < text.size();) {
    const int len = CharLength(rule, bytes + i, text.size() - i);
    const GlyphInfo& g = m_impl->m_fonts->GlyphOf(*f, bytes + i, len);
    if (g.Missing() && met.insert(g.character).second) missing.emplace_back(g.character, i);
    i += static_cast<size_t>(len);
  }
  return missing;
}

std::string NumberedPagePath(const std::string& path, int page) {
  return cairo_impl::NumberedPath(path, page);
}

int CairoDevice::osError() const { return m_impl->osError(); }

// Shares the catalog: set as CairoOptions::fonts for another device, it is reused there if it
// serves that device's defaults.
CairoFonts CairoDevice::fonts() const { return m_impl->m_fonts; }

void CairoDevice::OnStartPage() { m_impl->StartPage(); }

void CairoDevice::OnEndPage() { m_impl->EndPage(); }

bool CairoDevice::OnClose() { return m_impl->Close(); }

}  // namespace tarvel::dev
