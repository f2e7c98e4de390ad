// One run of tarvel-print: placement, the counting pass and the drawing pass.
#include "apps/tarvel-print/print_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "apps/tarvel-print/record.h"
#include "platform/exceptions.h"
#include "platform/gdi.h"
#include "workbench/yte.h"

namespace tarvel::print {

namespace {

constexpr LONG kUnwritten = INT32_MIN;  // rcUsed before a call: still there means "not read"

// One document element: a POU source file and where it goes.
struct Element {
  std::string path;
  LONG pouId = 0;
  bool isProtected = false;
  bool passwordGiven = false;
  bool failed = false;
  std::string why;       // the reason it printed nothing, for the message
  bool hasCaption = false;
  RECT caption{};        // the caption line above its first folio
  RECT rcFirst{};
  RECT rcUsed{};
  int firstPage = 0;     // 0-based
  int folios = 0;
  int lastPage() const { return firstPage + folios - 1; }
};

int Units(double mm, int dpi) { return static_cast<int>(std::lround(mm / 25.4 * dpi)); }

std::string Json(const RECT& r) { return JsonRect(r.left, r.top, r.right, r.bottom); }

std::string JsonKey(const PrnRequest& r) {
  return "[" + std::to_string(r.nKey0) + "," + std::to_string(r.lKey1) + "," +
         std::to_string(r.lKey2) + "," + std::to_string(r.lKey3) + "," +
         std::to_string(r.lPouId) + "]";
}

// First byte of the file: bit 7 set marks a protected source.
bool LooksProtected(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  int c = fgetc(f);
  fclose(f);
  return c != EOF && (c & 0x80) != 0;
}

// Why the module could read nothing of `e`: the host looks at the file itself.
std::string Diagnose(const Element& e, const PasswordSource& passwords) {
  struct stat st{};
  if (stat(e.path.c_str(), &st) != 0) return strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a directory";
  FILE* f = fopen(e.path.c_str(), "rb");
  if (f == nullptr) return strerror(errno);
  fclose(f);
  if (st.st_size == 0) return "the file is empty";
  if (e.isProtected && st.st_size < 21) return "protected file shorter than its header";
  if (e.isProtected && e.passwordGiven) {
    return std::string("wrong password (from ") + passwords.origin() + ")";
  }
  if (e.isProtected) {
    return "the file is protected and no password was given (use --password-file, "
           "--password-stdin or TARVEL_PASSWORD)";
  }
  return "the file could not be read";
}

class Job {
 public:
  Job(const Options& o, PrintModule& m, PasswordSource& p) : m_o(o), m_module(m), m_pw(p) {}
  int Run();

 private:
  // Makes the device (measuring only, or the output), its device context and the fonts.
  bool SetUpDevice(bool forDrawing);
  void RegisterElements();
  void Place();
  bool Draw();
  void DrawHeader(int page);
  void DrawCaption(const Element& e);
  void Progress(int page, bool done);
  PrnRequest RequestFor(size_t index, int32_t nFolio) const;
  // Calls an entry point with the record lines around it; a platform exception thrown out
  // of the module is reported and ends the element, not the run.
  bool Call(const char* fn, const std::string& callFields, Element* e,
            const std::function<void()>& call, const std::function<std::string()>& ret);
  void Fail(Element& e, const std::string& why);
  CFont* MakeFont(CFont* font, const FontChoice& choice, const std::string& face);

  const Options& m_o;
  PrintModule& m_module;
  PasswordSource& m_pw;
  std::vector<Element> m_elements;
  std::unique_ptr<OutputDevice> m_out;
  HDC m_hdc = nullptr;
  CDC* m_dc = nullptr;
  CFont m_textFont, m_altFont, m_headerFont;
  int m_pageWidth = 0, m_pageHeight = 0;
  RECT m_header{}, m_body{};
  int m_lineHeight = 1, m_headerHeight = 1;
  int m_pages = 0;
  bool m_progress = false;
  int m_status = 0;
};

CFont* Job::MakeFont(CFont* font, const FontChoice& choice, const std::string& face) {
  const int emHeight = static_cast<int>(std::lround(choice.points * m_o.EffectiveDpi() / 72.0));
  if (!font->CreateFont(-emHeight, 0, 0, 0, choice.bold ? FW_BOLD : FW_NORMAL,
                        choice.italic ? 1 : 0, 0, 0, 0, 0, 0, 0, 0, face.c_str())) {
    return nullptr;
  }
  return font;
}

bool Job::SetUpDevice(bool forDrawing) {
  const int dpi = m_o.EffectiveDpi();
  m_pageWidth = Units(m_o.paperWidthMm, dpi);
  m_pageHeight = Units(m_o.paperHeightMm, dpi);
  if (m_hdc != nullptr) DeleteDeviceContext(m_hdc);
  m_hdc = nullptr;
  m_out.reset();
  std::string error;
  m_out = MakeOutputDevice(m_o, m_pageWidth, m_pageHeight, !forDrawing, &error);
  if (!m_out) {
    fprintf(stderr, "tarvel-print: %s\n", error.c_str());
    return false;
  }
  m_hdc = CreateDeviceContext(m_out->device());
  m_dc = m_hdc ? CDC::FromHandle(m_hdc) : nullptr;
  if (m_dc == nullptr) {
    fprintf(stderr, "tarvel-print: cannot make a device context\n");
    return false;
  }
  FontChoice header = m_o.textFont;
  header.bold = true;
  // Fonts are device-independent: made once, realised on whichever device they meet.
  if (m_textFont.GetSafeHandle() == nullptr &&
      (!MakeFont(&m_textFont, m_o.textFont, m_out->TextFace(m_o)) ||
       !MakeFont(&m_altFont, *m_o.altFont, m_out->AltFace(m_o)) ||
       !MakeFont(&m_headerFont, header, m_out->HeaderFace(m_o)))) {
    fprintf(stderr, "tarvel-print: cannot make the fonts\n");
    return false;
  }
  TEXTMETRIC tm{};
  CFont* old = m_dc->SelectObject(&m_altFont);
  m_dc->GetTextMetrics(&tm);
  m_lineHeight = tm.tmHeight + tm.tmExternalLeading;
  m_dc->SelectObject(&m_headerFont);
  m_dc->GetTextMetrics(&tm);
  m_headerHeight = tm.tmHeight + tm.tmExternalLeading;
  m_dc->SelectObject(old);
  if (m_lineHeight <= 0 || m_headerHeight <= 0) {
    fprintf(stderr, "tarvel-print: the fonts have no height\n");
    return false;
  }
  m_header = {Units(m_o.marginLeftMm, dpi), Units(m_o.marginTopMm, dpi),
              m_pageWidth - Units(m_o.marginRightMm, dpi),
              Units(m_o.marginTopMm, dpi) + m_headerHeight};
  m_body = {m_header.left, m_header.bottom + m_lineHeight, m_header.right,
            m_pageHeight - Units(m_o.marginBottomMm, dpi)};
  // A page body must hold at least two lines (a rectangle holds one line fewer than the
  // line heights that fit in it).
  if ((m_body.bottom - m_body.top) / m_lineHeight < 3 || m_body.right - m_body.left < 1) {
    fprintf(stderr, "tarvel-print: the page body is too small for the fonts\n");
    return false;
  }
  m_out->FlushRecord();
  return true;
}

void Job::RegisterElements() {
  m_elements.resize(m_o.files.size());
  for (size_t i = 0; i < m_o.files.size(); ++i) {
    Element& e = m_elements[i];
    e.path = m_o.files[i];
    e.pouId = static_cast<LONG>(i + 1);
    e.isProtected = LooksProtected(e.path);
    int ok = 1;
    if (!e.isProtected) {
      // An empty password: no key, so a plain source is read as it is, even when the
      // installation has a default key.
      ok = YTESetPOUEnteredAttributes(e.pouId, "", kYteUnprotected);
    } else if (const char* pw = m_pw.Get()) {
      e.passwordGiven = true;
      ok = YTESetPOUEnteredAttributes(e.pouId, pw, kYteProtected);
    } else {
      // No password: the module falls back on the installation's default source key.
      ok = YTESetPOUEnteredAttributes(e.pouId, nullptr, kYteNoPasswordEntered);
    }
    if (!ok) Fail(e, "out of memory");
  }
}

PrnRequest Job::RequestFor(size_t index, int32_t nFolio) const {
  const Element& e = m_elements[index];
  PrnRequest r{};
  r.hDC = m_hdc;
  r.rcFirst = e.rcFirst;
  r.rcNext = m_body;
  r.rcUsed = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  r.pTextFont = const_cast<CFont*>(&m_textFont);
  r.pAltFont = const_cast<CFont*>(&m_altFont);
  r.nFolio = nFolio;
  r.nKey0 = 1;  // the document
  r.lKey1 = static_cast<LONG>(index);
  r.lPouId = e.pouId;
  r.strSourcePath = e.path.c_str();
  return r;
}

void Job::Fail(Element& e, const std::string& why) {
  if (!e.failed) {
    fprintf(stderr, "tarvel-print: %s: %s\n", e.path.c_str(), why.c_str());
  }
  e.failed = true;
  e.folios = 0;
  m_status = 1;
}

bool Job::Call(const char* fn, const std::string& callFields, Element* e,
               const std::function<void()>& call, const std::function<std::string()>& ret) {
  m_out->RecordLine(std::string("{\"op\":\"call\",\"fn\":\"") + fn + "\"" + callFields + "}");
  std::string error;
  try {
    call();
  } catch (CException* ex) {
    char text[512];
    if (!ex->GetErrorMessage(text, sizeof text)) snprintf(text, sizeof text, "platform error");
    ex->Delete();
    error = text;
  } catch (const std::exception& ex) {
    error = ex.what();
  }
  if (!error.empty()) {
    m_out->RecordLine(std::string("{\"op\":\"throw\",\"fn\":\"") + fn +
                      "\",\"error\":" + JsonString(error) + "}");
    if (e != nullptr) {
      // A file error names the file itself; the message names it once.
      if (error.starts_with(e->path + ": ")) error.erase(0, e->path.size() + 2);
      Fail(*e, error);
    } else {
      fprintf(stderr, "tarvel-print: %s: %s\n", fn, error.c_str());
      m_status = 1;
    }
    return false;
  }
  m_out->RecordLine(std::string("{\"op\":\"return\",\"fn\":\"") + fn + "\"" + ret() + "}");
  return true;
}

void Job::Place() {
  int page = 0;
  bool pageUsed = false;  // something is already on `page`
  LONG bottom = 0;        // bottom of the last element's text on `page`
  for (size_t i = 0; i < m_elements.size(); ++i) {
    Element& e = m_elements[i];
    if (e.failed) continue;
    e.hasCaption = false;
    e.firstPage = page;
    e.rcFirst = m_body;
    if (pageUsed) {
      // Below the one before, after a blank line and the caption, when two lines fit.
      const LONG captionTop = bottom + m_lineHeight;
      const LONG top = captionTop + m_headerHeight;
      if ((m_body.bottom - top) / m_lineHeight - 1 >= 2) {
        e.hasCaption = true;
        e.caption = {m_body.left, captionTop, m_body.right, top};
        e.rcFirst.top = top;
      } else {
        e.firstPage = page + 1;
      }
    }
    PrnRequest r = RequestFor(i, kCountOnlyFolio);
    int n = 0;
    bool ok = Call("KWPrnGetNbFolio",
                   ",\"nFolio\":" + std::to_string(r.nFolio) + ",\"key\":" + JsonKey(r) +
                       ",\"rcFirst\":" + Json(r.rcFirst) + ",\"rcNext\":" + Json(r.rcNext) +
                       ",\"path\":" + JsonString(e.path) + ",\"altFont\":\"alt\"",
                   &e, [&] { n = m_module.GetNbFolio(&r); },
                   [&] { return ",\"result\":" + std::to_string(n) + ",\"rcUsed\":" + Json(r.rcUsed); });
    if (!ok) continue;
    if (r.rcUsed.left == kUnwritten && r.rcUsed.top == kUnwritten &&
        r.rcUsed.right == kUnwritten && r.rcUsed.bottom == kUnwritten) {
      // The module wrote no rcUsed: it could not read the source.
      Fail(e, Diagnose(e, m_pw));
      continue;
    }
    e.folios = n < 1 ? 1 : n;
    e.rcUsed = r.rcUsed;
    page = e.lastPage();
    bottom = r.rcUsed.bottom;
    pageUsed = true;
  }
  m_pages = pageUsed ? page + 1 : 0;
  if (m_o.countOnly) {
    for (const Element& e : m_elements) {
      if (e.failed) {
        printf("%s: failed\n", e.path.c_str());
      } else {
        printf("%s: folios=%d page=%d rcUsed=%d,%d,%d,%d\n", e.path.c_str(), e.folios,
               e.firstPage + 1, e.rcUsed.left, e.rcUsed.top, e.rcUsed.right, e.rcUsed.bottom);
      }
    }
    fflush(stdout);
  }
}

void Job::DrawHeader(int page) {
  const Element* first = nullptr;
  for (const Element& e : m_elements) {
    if (!e.failed && e.firstPage <= page && page <= e.lastPage()) {
      first = &e;
      break;
    }
  }
  CFont* old = m_dc->SelectObject(&m_headerFont);
  CString number;
  number.Format("Page %d of %d", page + 1, m_pages);
  RECT right = m_header;
  m_dc->DrawText(number, &right, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
  if (first != nullptr) {
    RECT left = m_header;
    left.right -= m_dc->GetTextExtent(number).cx + m_lineHeight;
    m_dc->DrawText(first->path.c_str(), -1, &left, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  m_dc->SelectObject(old);
}

void Job::DrawCaption(const Element& e) {
  CFont* old = m_dc->SelectObject(&m_headerFont);
  RECT r = e.caption;
  m_dc->DrawText(e.path.c_str(), -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  m_dc->SelectObject(old);
}

void Job::Progress(int page, bool done) {
  if (!m_progress) return;
  if (done) {
    fprintf(stderr, "\r\033[K");
  } else {
    fprintf(stderr, "\rtarvel-print: page %d of %d", page + 1, m_pages);
  }
  fflush(stderr);
}

bool Job::Draw() {
  dev::Device* device = m_out->device();
  size_t next = 0;  // first element not yet finished
  for (int page = 0; page < m_pages; ++page) {
    Progress(page, false);
    device->StartPage();
    DrawHeader(page);
    for (size_t i = next; i < m_elements.size(); ++i) {
      Element& e = m_elements[i];
      if (e.failed) {  // printed nothing in the counting pass: it has no pages
        if (i == next) next = i + 1;
        continue;
      }
      if (e.firstPage > page) break;
      if (page == e.firstPage) {
        PrnRequest r = RequestFor(i, 0);
        Call("KWPrnLoad", ",\"key\":" + JsonKey(r), &e, [&] { m_module.Load(&r); },
             [] { return std::string(",\"result\":1"); });
        int n = 0;
        bool ok = !e.failed &&
                  Call("KWPrnGetNbFolio",
                       ",\"nFolio\":0,\"key\":" + JsonKey(r) + ",\"rcFirst\":" + Json(r.rcFirst) +
                           ",\"rcNext\":" + Json(r.rcNext) + ",\"path\":" + JsonString(e.path) +
                           ",\"altFont\":\"alt\"",
                       &e, [&] { n = m_module.GetNbFolio(&r); },
                       [&] {
                         return ",\"result\":" + std::to_string(n) + ",\"rcUsed\":" + Json(r.rcUsed);
                       });
        if (ok && r.rcUsed.left == kUnwritten && r.rcUsed.bottom == kUnwritten) {
          Fail(e, Diagnose(e, m_pw));
        } else if (ok && n != e.folios) {
          // The file changed between the passes: draw what was counted.
          fprintf(stderr, "tarvel-print: %s: changed while printing\n", e.path.c_str());
          m_status = 1;
        }
        if (!e.failed && e.hasCaption) DrawCaption(e);
      }
      if (!e.failed) {
        PrnRequest r = RequestFor(i, page - e.firstPage);
        Call("KWPrnDrawFolio",
             ",\"nFolio\":" + std::to_string(r.nFolio) + ",\"key\":" + JsonKey(r) +
                 ",\"textFont\":\"text\",\"altFont\":\"alt\"",
             &e, [&] { m_module.DrawFolio(&r); }, [] { return std::string(); });
      }
      if (e.failed || page >= e.lastPage()) {
        // Drawn (or failed now): its folios are freed at once, so that memory stays flat
        // over a large project.
        Call("KWPrnRelease", "", nullptr, [&] { m_module.Release(); },
             [] { return std::string(); });
        next = i + 1;
      } else {
        break;  // the element goes on on the next page
      }
    }
    device->EndPage();
  }
  Progress(m_pages, true);
  return true;
}

int Job::Run() {
  // The counting pass measures on a device that writes nothing (the test device records
  // both passes): the output is opened only when there is something to print.
  const bool oneDevice = m_o.device == DeviceKind::kTest;
  if (!SetUpDevice(oneDevice && !m_o.countOnly)) return 1;
  RegisterElements();
  Place();
  size_t printed = 0;
  for (const Element& e : m_elements) printed += e.failed ? 0 : 1;
  if (!m_o.countOnly && m_pages > 0) {
    if (!oneDevice && !SetUpDevice(true)) return 1;
    m_progress = m_o.progress == 1 ||
                 (m_o.progress == -1 && isatty(STDERR_FILENO) && (m_pages >= 50 ||
                                                                 m_elements.size() >= 100));
    Draw();
  }
  m_out->FlushRecord();
  YTEClearPOUEnteredAttributes();
  std::string error;
  bool written = true;
  if (!m_o.countOnly && m_pages > 0) written = m_out->Finish(&error);
  DeleteDeviceContext(m_hdc);
  m_hdc = nullptr;
  if (!written) {
    fprintf(stderr, "tarvel-print: %s: %s\n", m_o.output.c_str(), error.c_str());
    return 1;
  }
  if (!m_o.countOnly && m_o.device == DeviceKind::kCairo) {
    if (m_pages == 0) {
      fprintf(stderr, "tarvel-print: nothing printed; %s not written\n", m_o.output.c_str());
    } else if (m_status != 0) {
      fprintf(stderr, "tarvel-print: %zu of %zu files printed\n", printed, m_elements.size());
    }
  }
  return m_pages == 0 ? 1 : m_status;
}

}  // namespace

int RunPrintJob(const Options& options, PrintModule& module, PasswordSource& passwords) {
  Job job(options, module, passwords);
  return job.Run();
}

}  // namespace tarvel::print
