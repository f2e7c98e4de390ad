// Fuzzes layout and drawing as the host drives them: a body laid out into folios on the
// test device (random fonts, rectangles and code page), then every folio drawn from the
// registry. Checks that nothing of the body is lost and that each source line is numbered
// once, in order.
//
// Input: mode (code page; bit 2: the body as it stands, else as extraction would give it),
// the two fonts' metrics, the first and next rectangles, then the body.
#include <cstdio>
#include <cstdlib>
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

// A rectangle: small and ordinary, or (rarely) any 32-bit corners.
RECT RectFromInput(tarvel::fuzz::InputReader& input) {
  if (input.Byte() % 16 == 0) {
    return RECT{static_cast<LONG>(input.U32()), static_cast<LONG>(input.U32()),
                static_cast<LONG>(input.U32()), static_cast<LONG>(input.U32())};
  }
  RECT r;
  r.left = input.Range(-100, 400);
  r.top = input.Range(-100, 400);
  r.right = r.left + input.Range(-50, 1200);
  r.bottom = r.top + input.Range(-50, 1500);
  return r;
}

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

// True when every CR and LF of `text` belongs to a CR LF pair, as in an extracted body, and
// no CR or LF is the trail byte of a double-byte character (layout and drawing read such a
// pair as one character, so its line goes on after it).
bool IsExtractedShape(const std::string& text) {
  const bool* lead = tarvel::LeadByteTable();
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (lead[c] && i + 1 < text.size()) {
      if (text[i + 1] == '\r' || text[i + 1] == '\n') return false;
      ++i;
    } else if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
      ++i;
    } else if (c == '\n') {
      return false;
    }
  }
  return true;
}

// The bytes of `s` without CR and LF: what layout must keep, whatever it does to line ends.
std::string WithoutLineEnds(const char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i)
    if (s[i] != '\r' && s[i] != '\n') out += s[i];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarvel::fuzz::InputReader input(data, size);
  const uint8_t mode = input.Byte();
  const int codePage = mode % 4 == 0 ? 932 : 1252;
  tarvel::dev::TestFont textFont = tarvel::fuzz::FontFromInput(input, "text");
  tarvel::dev::TestFont altFont = tarvel::fuzz::FontFromInput(input, "alt");
  const RECT first = RectFromInput(input);
  const RECT next = RectFromInput(input);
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

    // Drawing, folio by folio through the registry as the host asks for them: numbers run
    // from 1 without gap or repeat.
    const bool checkNumbers = IsExtractedShape(body);
    long expected = 1;
    for (int f = 0; f < count; ++f) {
      fd.device().ClearRecord();
      r.nFolio = f;
      KWPrnDrawFolio(&r);
      for (const tarvel::dev::Op& op : fd.device().record()) {
        const auto* text = std::get_if<tarvel::dev::DrawTextOp>(&op);
        if (text == nullptr || text->format != 0x852 || !checkNumbers) continue;
        if (std::atol(text->text.c_str()) != expected) {
          std::fprintf(stderr, "folio %d, expected number %ld:\n%s", f, expected,
                       fd.device().Dump().c_str());
          for (int k = 0; k < list->GetSize(); ++k) {
            const auto* job = static_cast<const RV_CPrnJob*>(list->GetAt(k));
            std::fprintf(stderr, "job %d first=%d inside=%d %s\n", k, job->m_nFirstLine,
                         job->m_bStartsInsideLine,
                         tarvel::dev::QuoteBytes(std::string_view(job->m_strText.GetString(),
                                                                  job->m_strText.GetLength()))
                             .c_str());
          }
        }
        TARVEL_FUZZ_CHECK(std::atol(text->text.c_str()) == expected, "numbers in order");
        ++expected;
      }
    }
    KWPrnRelease();
  }
  _setmbcp(1252);
  return 0;
}
