// Navigation in the cairo device's PDF: outline entries and links to pages.
#include <cairo-pdf.h>

#include <cstdio>

#include "cairo/cairo_device.h"
#include "platform/mbcs.h"

namespace tarvel::dev {

namespace {

// The characters of code-page bytes as UTF-8; a byte sequence without a character, or a
// control character, becomes U+FFFD, as the page shows the missing glyph for it.
std::string ToUtf8(cairo_impl::CodePageMap& map, std::string_view bytes) {
  std::string out;
  const CharRule& rule = CurrentCharRule();
  for (size_t i = 0; i < bytes.size();) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + i);
    const int len = CharLength(rule, b, bytes.size() - i);
    char32_t c = len == 1    ? map.Single(b[0])
                 : rule.utf8 ? DecodeUtf8(b, len)
                             : map.Double(b[0], b[1]);
    if (c == cairo_impl::kNoChar || c < 0x20 || c == 0x7F || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF))
      c = 0xFFFD;
    AppendUtf8(c, &out);
    i += static_cast<size_t>(len);
  }
  return out;
}

// The named destination at the top of page `page`.
std::string PageTarget(int page) { return "page." + std::to_string(page); }

}  // namespace

int CairoDevice::AddOutlineEntry(int parent, std::string_view title, int page, bool open) {
  if (status() != Status::kOk || page < 1) return kOutlineRoot;
  if (m_impl->m_pdf) {
    m_impl->m_fonts->Sync();
    const std::string text = ToUtf8(m_impl->m_fonts->codePage(), title);
    return m_impl->m_pdf->writer().AddOutline(parent, text, page, open);
  }
  cairo_surface_t* pdf = m_impl->m_sink->pdf();
  if (pdf == nullptr) return kOutlineRoot;
  m_impl->m_fonts->Sync();
  const std::string text = ToUtf8(m_impl->m_fonts->codePage(), title);
  // By the page's named destination: an entry by page number made before its page is
  // drawn keeps the named destinations of later pages out of the PDF with some cairo
  // versions.
  const std::string target = "dest='" + PageTarget(page) + "'";
  return cairo_pdf_surface_add_outline(
      pdf, parent, text.c_str(), target.c_str(),
      open ? CAIRO_PDF_OUTLINE_FLAG_OPEN : static_cast<cairo_pdf_outline_flags_t>(0));
}

void CairoDevice::Impl::MarkLinkTarget() {
  if (cr() == nullptr || m_sink->pdf() == nullptr) return;
  const std::string attributes = "name='" + PageTarget(m_pages + 1) + "'";
  cairo_tag_begin(cr(), CAIRO_TAG_DEST, attributes.c_str());
  cairo_tag_end(cr(), CAIRO_TAG_DEST);
}

void CairoDevice::AddPageLink(const RECT& area, int page) {
  if (status() != Status::kOk) return;
  if (m_impl->m_canvas == nullptr) {
    SetError(Status::kInvalidState);
    return;
  }
  if (page < 1 || area.right <= area.left || area.bottom <= area.top) return;
  if (m_impl->m_pdf) {
    // In points from the bottom left of the page.
    const double s = m_impl->m_pdf->scale();
    const double height = m_impl->m_options.page.heightPt;
    m_impl->m_pdf->writer().AddLink(area.left * s, height - area.bottom * s, area.right * s,
                                    height - area.top * s, page);
    return;
  }
  cairo_t* cr = m_impl->cr();
  if (cr == nullptr || m_impl->m_sink->pdf() == nullptr) return;
  m_impl->m_canvas->Flush();  // what waits belongs before the link, in drawing order
  // The link's rectangle goes in PDF points from the top left. A link by page number and
  // a link outside a structure element both give broken PDFs with some cairo versions; a
  // named destination inside a "Reference" element works with all.
  double x0 = area.left, y0 = area.top, x1 = area.right, y1 = area.bottom;
  const cairo_matrix_t& toPoints = m_impl->m_sink->ctm();
  cairo_matrix_transform_point(&toPoints, &x0, &y0);
  cairo_matrix_transform_point(&toPoints, &x1, &y1);
  char attributes[200];
  snprintf(attributes, sizeof attributes, "rect=[%.2f %.2f %.2f %.2f] dest='%s'", x0, y0, x1 - x0,
           y1 - y0, PageTarget(page).c_str());
  cairo_tag_begin(cr, "Reference", "");
  cairo_tag_begin(cr, CAIRO_TAG_LINK, attributes);
  cairo_tag_end(cr, CAIRO_TAG_LINK);
  cairo_tag_end(cr, "Reference");
}

}  // namespace tarvel::dev
