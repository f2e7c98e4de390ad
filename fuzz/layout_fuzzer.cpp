// Fuzzes layout and drawing as the host drives them: a body laid out into folios on the
// test device (random fonts, rectangles and code page), then every folio drawn from the
// registry. Checks that nothing of the body is lost and that each source line is numbered
// once, in order.
//
// Input: mode (code page; bit 2: the body as it stands, else as extraction would give it;
// bit 3: one font's metrics for both),
// the two fonts' metrics, the first and next rectangles, then the body.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_device.h"
#include "host/job.h"
#include "host/registry.h"
#include "layout/pagination.h"
#include "platform/mbcs.h"
#include "tarvel/print_module.h"

extern "C" int KWPrnLoad(PrnRequest* pRequest);
extern "C" void KWPrnDrawFolio(PrnRequest* pRequest);
extern "C" void KWPrnRelease();

namespace {

// `text` in the shape that extraction gives a body: its LF-ended lines without CRs, each
// ended by CR LF.
std::string AsExtracted(const std::string& text) {
  std::string out;
  size_t lineStart = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n') continue;
    if (i == text.size() && i == lineStart) break;  // nothing after the last LF
    for (size_t k = lineStart; k < i; ++k)
      if (text[k] != '\r') out += text[k];
    out += "\r\n";
    lineStart = i + 1;
  }
  return out.empty() ? std::string("\r\n") : out;
}

// The bytes of `s` without CR and LF: what layout must keep, whatever it does to line ends.
std::string WithoutLineEnds(const char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    if (s[i] != '\r' && s[i] != '\n') out += s[i];
  return out;
}

// Lays `body` out with LayoutFolio, one folio per call as LayoutFolios runs them, under
// another key, and checks that it gives the folios `list` of `r` (`count` of them).
void CompareFolioByFolio(const PrnRequest& r, const std::string& body, const CObArray& list,
                         int count) {
  PrnRequest r2{};
  r2.hDC = r.hDC;
  r2.pTextFont = r.pTextFont;
  r2.pAltFont = r.pAltFont;
  r2.rcFirst = r.rcFirst;
  r2.rcNext = r.rcNext;
  r2.nKey0 = 8;
  KWPrnLoad(&r2);
  g_bContinuation = FALSE;
  g_nNextLineNumber = 1;
  CString rest(body.data(), static_cast<int>(body.size()));
  g_nLineCount = CountTextLines(rest);
  RECT work2 = r2.rcFirst;
  int count2 = 1;
  int lastFolio = count2;
  for (size_t rounds = 0; !rest.IsEmpty(); ++rounds) {
    TARVEL_FUZZ_CHECK(rounds <= 2 * body.size() + 2, "folio by folio, layout ends");
    if (count2 != lastFolio) {
      work2.top = r2.rcNext.top;
      work2.bottom = r2.rcNext.bottom;
      lastFolio = count2;
    }
    LayoutFolio(r2, rest, work2, count2);
  }
  TARVEL_FUZZ_CHECK(memcmp(&r.rcUsed, &r2.rcUsed, sizeof(RECT)) == 0, "the same rcUsed");
  CObArray* list2 = FindFolioList(RequestKey(r2));
  TARVEL_FUZZ_CHECK(count2 == count && list2->GetSize() == list.GetSize(), "as many folios");
  for (int f = 0; f < list.GetSize(); ++f) {
    const auto* a = static_cast<const RV_CPrnJob*>(list.GetAt(f));
    const auto* b = static_cast<const RV_CPrnJob*>(list2->GetAt(f));
    TARVEL_FUZZ_CHECK(a->m_strText == b->m_strText && a->m_nFirstLine == b->m_nFirstLine &&
                          a->m_nGutterWidth == b->m_nGutterWidth &&
                          a->m_bStartsInsideLine == b->m_bStartsInsideLine &&
                          memcmp(&a->m_rcText, &b->m_rcText, sizeof(RECT)) == 0,
                      "the same folio both ways");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvel::fuzz::InputReader input(data, size);
  const uint8_t mode = input.Byte();
  const int codePage = tarvel::fuzz::CodePageFromByte(mode);
  tarvel::dev::TestFont textFont = tarvel::fuzz::FontFromInput(input, "text");
  tarvel::dev::TestFont altFont = tarvel::fuzz::FontFromInput(input, "alt");
  // Bit 3: the text font measures as the alternate one, so each piece must draw on one line.
  const bool sameFonts = (mode & 8) != 0;
  if (sameFonts) {
    textFont = altFont;
    textFont.face = "text";
  }
  const RECT first = tarvel::fuzz::FolioRectFromInput(input);
  const RECT next = tarvel::fuzz::FolioRectFromInput(input);
  // Mostly as extraction gives it; any bytes otherwise (for faults, not for the numbering:
  // a lone LF in a continued piece reads as a line end in the folio text).
  const std::string body = (mode & 4) ? input.Rest() : AsExtracted(input.Rest());

  _setmbcp(codePage);
  {
    tarvel::fuzz::FuzzDevice fd(textFont, altFont);
    fd.dc()->SelectObject(fd.text());
    PrnRequest r{};
    r.hDC = fd.hdc();
    r.pTextFont = fd.text();
    r.pAltFont = fd.alt();
    r.rcFirst = first;
    r.rcNext = next;
    r.nKey0 = 7;
    KWPrnLoad(&r);
    RECT work = r.rcFirst;
    int count = 1;
    LayoutFolios(r, CString(body.data(), static_cast<int>(body.size())), work, count);

    CObArray* list = FindFolioList(RequestKey(r));
    TARVEL_FUZZ_CHECK(list != nullptr, "the element's list stays registered");
    TARVEL_FUZZ_CHECK(count >= 1, "at least one folio");
    if (body.empty()) {
      TARVEL_FUZZ_CHECK(list->GetSize() == 0 && count == 1, "an empty body lays out nothing");
    } else {
      TARVEL_FUZZ_CHECK(list->GetSize() == count, "one job per folio");
    }
    std::string laidOut;
    for (int f = 0; f < list->GetSize(); ++f) {
      const auto* job = static_cast<const RV_CPrnJob*>(list->GetAt(f));
      TARVEL_FUZZ_CHECK(job->m_nFolio == f, "jobs in folio order");
      laidOut.append(job->m_strText.GetString(), job->m_strText.GetLength());
    }
    TARVEL_FUZZ_CHECK(WithoutLineEnds(laidOut.data(), laidOut.size()) ==
                          WithoutLineEnds(body.data(), body.size()),
                      "every byte of the body is laid out, in order");

    // The string-based LayoutFolio, called folio by folio as LayoutFolios does, gives the
    // same folios from the text it leaves each time (each call measures the font afresh, so
    // this is left out for inputs of many folios, which would slow the fuzzer down).
    if (count <= 64) CompareFolioByFolio(r, body, *list, count);

    // Drawing, folio by folio through the registry as the host asks for them: numbers run
    // from 1 without gap or repeat.
    const bool checkNumbers = tarvel::fuzz::NumbersCheckable(body);
    long expected = 1;
    for (int f = 0; f < count; ++f) {
      fd.device().ClearRecord();
      r.nFolio = f;
      KWPrnDrawFolio(&r);
      if (!checkNumbers) continue;
      tarvel::fuzz::CheckDrawnNumbers(fd.device(), &expected);
      if (!sameFonts) continue;
      for (const tarvel::dev::Op& op : fd.device().record()) {
        // What layout measured as fitting is drawn on one line.
        const auto* text = std::get_if<tarvel::dev::DrawTextOp>(&op);
        if (text != nullptr && (text->format == 0x850 || text->format == 0x50))
          TARVEL_FUZZ_CHECK(text->result == altFont.height, "a piece takes one line");
      }
    }
    KWPrnRelease();
  }
  _setmbcp(1252);
  return 0;
}
