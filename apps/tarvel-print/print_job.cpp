// One run of tarvel-print: the counting pass and the drawing pass through the module.
#include "apps/tarvel-print/print_job.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "apps/common/escaped_name.h"
#include "apps/tarvel-print/inputs/arguments.h"
#include "apps/tarvel-print/inputs/element_list.h"
#include "apps/tarvel-print/output/count_rows.h"
#include "apps/tarvel-print/output/input_files.h"
#include "apps/tarvel-print/output/output_device.h"
#include "apps/tarvel-print/output/pdf_archive.h"
#include "apps/tarvel-print/output/printer.h"
#include "apps/tarvel-print/output/progress.h"
#include "apps/tarvel-print/output/record.h"
#include "apps/tarvel-print/output/test_pause.h"
#include "apps/tarvel-print/placement/contents.h"
#include "apps/tarvel-print/placement/elements.h"
#include "apps/tarvel-print/placement/end_of_listing.h"
#include "apps/tarvel-print/placement/font_checks.h"
#include "apps/tarvel-print/placement/fonts.h"
#include "apps/tarvel-print/placement/listing_end.h"
#include "apps/tarvel-print/placement/page_geometry.h"
#include "apps/tarvel-print/placement/page_header.h"
#include "apps/tarvel-print/review/revision.h"
#include "platform/exceptions.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "workbench/yte.h"

namespace tarvel::print {

namespace {

constexpr LONG kUnwritten = INT32_MIN;  // rcUsed before a call: still there means "not read"

std::string Json(const RECT& r) { return JsonRect(r.left, r.top, r.right, r.bottom); }

std::string JsonKey(const PrnRequest& r) {
  return "[" + std::to_string(r.nKey0) + "," + std::to_string(r.lKey1) + "," +
         std::to_string(r.lKey2) + "," + std::to_string(r.lKey3) + "," + std::to_string(r.lPouId) +
         "]";
}

// Makes `codePage` the process code page (each source is read in its own; what the program
// draws itself, in UTF-8).
void UseCodePage(int codePage) {
  if (_getmbcp() != codePage) _setmbcp(codePage);
}

bool Unwritten(const RECT& r) {
  return r.left == kUnwritten && r.top == kUnwritten && r.right == kUnwritten &&
         r.bottom == kUnwritten;
}

class Job {
 public:
  Job(const Options& o, RunInputs inputs, PrintModule& m, PasswordSource& p)
      : m_o(o),
        m_inputs(std::move(inputs)),
        m_module(m),
        m_pw(p),
        m_inputFiles(o, PathsOf(m_inputs.sources)) {}
  int Run();
  /// Standard output failed before the run (`error`: its errno): --count and a record on it
  /// then fail.
  void SetStandardOutputError(int error) { m_stdoutError = error; }

 private:
  // Makes the device (measuring only, or the output), its device context and the fonts;
  // 0, or the exit status of the failure (2: fonts that would lose lines).
  int SetUpDevice(bool forDrawing);
  // Reads every source once into its elements and tells the workbench what was entered.
  bool RegisterElements();
  void Place();
  // The contents and the bookmarks, once the elements' pages are known.
  void PlanContents();
  void AddBookmarks();
  void DrawContents(int index);
  // The totals of the listing and where its end block goes, once the elements are placed
  // and the contents planned; may add a page.
  void PlanEndOfListing();
  // The footer of page `page` (0-based, contents counted), naming `head` (may be null).
  void DrawFooterOf(int page, const RunElement* head);
  void Draw();
  PrnRequest RequestFor(size_t index, int32_t nFolio, const RECT& rcFirst) const;
  std::string GetNbFolioFields(const PrnRequest& r, size_t index) const;
  // Calls an entry point with the record lines around it; a platform exception thrown out
  // of the module is reported and ends the element, not the run.
  bool Call(const char* fn, const std::string& callFields, RunElement* e,
            const std::function<void()>& call, const std::function<std::string()>& ret);
  // Marks `e` failed; the message is given once per file.
  void Fail(RunElement& e, const std::string& why);
  void FailFile(size_t file, const std::string& why);
  RunFile& FileOf(const RunElement& e) { return m_files[e.file]; }
  size_t IndexOf(const RunElement& e) const { return static_cast<size_t>(&e - m_elements.data()); }

  Options m_o;  // a copy: a project's own name may become the title
  RunInputs m_inputs;
  PrintModule& m_module;
  PasswordSource& m_pw;
  InputFiles m_inputFiles;  // every file the run reads, to refuse an output that is one
  std::vector<RunFile> m_files;
  std::vector<RunElement> m_elements;
  std::vector<Placement> m_places;  // one per element
  SnapshotStore m_snapshots;
  std::unique_ptr<OutputDevice> m_out;
  HDC m_hdc = nullptr;
  CDC* m_dc = nullptr;
  CFont m_textFont, m_altFont, m_headerFont;
  PageGeometry m_page;
  int m_pages = 0;                       // pages of the elements
  int m_contentsPages = 0;               // contents pages in front of them
  int m_totalPages = 0;                  // what the headers count
  std::vector<ContentsEntry> m_entries;  // the printed elements, for contents and bookmarks
  ContentsLayout m_contents;
  std::string m_printDate;
  ProgressLine m_progress;
  bool m_fontsChecked = false;
  FoundFamilies m_found;            // of the text and the alternate font
  Utf8Characters m_utf8Characters;  // what the UTF-8 sources hold
  int m_fallbackCodePage = 1252;    // of the sources that are not UTF-8 (--codepage)
  std::string m_shownTitle;         // the title as the pages show it
  std::string m_revision;           // as the pages show it; empty: none
  FooterTemplate m_footer;
  std::string m_printTime;
  ListingTotals m_totals;
  std::vector<EndLine> m_endLines;  // the end of the listing, on the elements' pages
  ArchiveSettings m_archive;        // --pdf-a: what the PDF gets besides its pages
  int m_status = 0;
  int m_stdoutError = 0;  // errno of a failed write of the --count lines
  int m_outputMode = -1;  // of the output's files; -1: as the files replaced
};

int Job::SetUpDevice(bool forDrawing) {
  const int dpi = m_o.EffectiveDpi();
  if (m_hdc != nullptr) DeleteDeviceContext(m_hdc);
  m_hdc = nullptr;
  // The drawing device takes the counting device's fonts over.
  dev::CairoFonts fonts = m_out ? m_out->fonts() : nullptr;
  m_out.reset();
  std::string error;
  FinishPdf finish;
  if (m_o.pdfA) {
    finish = [this](dev::PdfExtras& pdf, const std::string& title, const std::string& creator) {
      ArchiveSettings s = m_archive;
      s.title = title;
      s.creator = creator;
      AddArchiveParts(pdf, s);
    };
  }
  // The document's title (information and metadata) in UTF-8, as the headers show it.
  Options shown = m_o;
  shown.title = ShownName(m_o.title.empty() ? m_o.output : m_o.title, m_fallbackCodePage);
  m_out = MakeOutputDevice(shown, forDrawing ? m_totalPages : 0, m_outputMode, &error, finish,
                           std::move(fonts));
  if (!m_out) {
    PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
    return 1;
  }
  m_hdc = CreateDeviceContext(m_out->device());
  m_dc = m_hdc ? CDC::FromHandle(m_hdc) : nullptr;
  if (m_dc == nullptr) {
    PrintEscaped(stderr, "tarvel-print: cannot make a device context\n");
    return 1;
  }
  FontChoice header = m_o.textFont;
  header.bold = true;
  // Fonts are device-independent: made once, realised on whichever device they meet.
  if (m_textFont.GetSafeHandle() == nullptr &&
      (!MakeFont(&m_textFont, m_o.textFont, m_out->TextFace(m_o), dpi) ||
       !MakeFont(&m_altFont, *m_o.altFont, m_out->AltFace(m_o), dpi) ||
       !MakeFont(&m_headerFont, header, m_out->HeaderFace(m_o), dpi))) {
    PrintEscaped(stderr, "tarvel-print: cannot make the fonts\n");
    return 1;
  }
  if (!MeasurePage(m_o, m_dc, &m_altFont, &m_headerFont, &m_page, &error)) {
    PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
    return 1;
  }
  if (!m_fontsChecked) {
    m_fontsChecked = true;
    if (const int status = CheckFonts(m_o, *m_out, &m_found)) return status;
  }
  m_out->FlushRecord();
  return 0;
}

bool Job::RegisterElements() {
  std::vector<Source> sources = ListSources(PathsOf(m_inputs.sources));
  if (m_inputs.problems) m_status = 1;
  m_printDate = PrintDate();
  std::string error;
  if (SnapshotsInFolderForTest()) m_snapshots.UseFolder();
  if (!m_snapshots.Create(sources.size(), &error)) {
    PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
    return false;
  }
  ReadSettings settings;
  settings.encoding = m_o.encoding;
  settings.fallback = m_fallbackCodePage;
  settings.tabSize = m_o.tabSize;
  settings.lookAt = [this](std::string_view text, int codePage) {
    const int before = _getmbcp();
    UseCodePage(codePage);
    std::string warning = MissingCharacters(m_o, *m_out, text);
    UseCodePage(before);
    return warning;
  };
  m_files.resize(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    RunFile& f = m_files[i];
    f = RunFile(std::move(sources[i]), m_inputs.sources[i].folders, m_fallbackCodePage);
    f.source.keepBytes = m_o.attachSources;
    f.date = m_o.date == DateKind::kModified ? FileDate(f.source.path) : m_printDate;
    if (!ReadElements(&f, i, settings, m_pw, m_snapshots, &m_elements, &m_utf8Characters, &error)) {
      FailFile(i, error);
    }
  }
  return true;
}

PrnRequest Job::RequestFor(size_t index, int32_t nFolio, const RECT& rcFirst) const {
  const RunElement& e = m_elements[index];
  PrnRequest r{};
  r.hDC = m_hdc;
  r.rcFirst = rcFirst;
  r.rcNext = m_page.body;
  r.rcUsed = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
  r.pTextFont = const_cast<CFont*>(&m_textFont);
  r.pAltFont = const_cast<CFont*>(&m_altFont);
  r.nFolio = nFolio;
  r.nKey0 = 1;  // the document
  r.lKey1 = static_cast<LONG>(index);
  r.lPouId = m_files[e.file].source.pouId;
  r.strSourcePath = e.snapshotPath.c_str();  // the module reads the element's copy
  return r;
}

std::string Job::GetNbFolioFields(const PrnRequest& r, size_t index) const {
  return ",\"nFolio\":" + std::to_string(r.nFolio) + ",\"key\":" + JsonKey(r) +
         ",\"rcFirst\":" + Json(r.rcFirst) + ",\"rcNext\":" + Json(r.rcNext) +
         ",\"path\":" + JsonString(m_files[m_elements[index].file].source.path) +
         ",\"altFont\":\"alt\"";
}

void Job::FailFile(size_t file, const std::string& why) {
  // A file of which nothing can be read is one failed element, for the --count row.
  RunElement e;
  e.file = file;
  m_elements.push_back(std::move(e));
  Fail(m_elements.back(), why);
}

void Job::Fail(RunElement& e, const std::string& why) {
  RunFile& f = FileOf(e);
  if (!f.failed) {
    m_progress.End();
    PrintEscaped(stderr, "tarvel-print: %s: %s\n", f.source.path.c_str(), why.c_str());
  }
  f.failed = true;
  e.failed = true;
  if (IndexOf(e) < m_places.size()) m_places[IndexOf(e)].folios = 0;
  m_status = 1;
}

bool Job::Call(const char* fn, const std::string& callFields, RunElement* e,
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
      // A file error names the file it read, the snapshot: the message names the source,
      // once.
      const std::string& snapshot = e->snapshotPath;
      if (!snapshot.empty() && error.starts_with(snapshot + ": ")) {
        error.erase(0, snapshot.size() + 2);
      }
      for (size_t at; !snapshot.empty() && (at = error.find(snapshot)) != std::string::npos;) {
        error.replace(at, snapshot.size(), FileOf(*e).source.path);
      }
      Fail(*e, error);
    } else {
      m_progress.End();
      PrintEscaped(stderr, "tarvel-print: %s: %s\n", fn, error.c_str());
      m_status = 1;
    }
    return false;
  }
  m_out->RecordLine(std::string("{\"op\":\"return\",\"fn\":\"") + fn + "\"" + ret() + "}");
  return true;
}

void Job::Place() {
  auto count = [&](size_t i, const RECT& rcFirst) -> std::optional<Counted> {
    RunElement& e = m_elements[i];
    if (e.failed) return std::nullopt;
    UseCodePage(FileOf(e).source.codePage);
    PrnRequest r = RequestFor(i, kCountOnlyFolio, rcFirst);
    int n = 0;
    const bool ok = Call(
        "KWPrnGetNbFolio", GetNbFolioFields(r, i), &e, [&] { n = m_module.GetNbFolio(&r); },
        [&] { return ",\"result\":" + std::to_string(n) + ",\"rcUsed\":" + Json(r.rcUsed); });
    if (!ok) return std::nullopt;
    if (Unwritten(r.rcUsed)) {
      // The module wrote no rcUsed: it could not read the source.
      Fail(e, DiagnoseUnreadable(FileOf(e).source, m_pw));
      return std::nullopt;
    }
    return Counted{n, r.rcUsed};
  };
  m_pages = PlaceElements(m_page, m_elements.size(), count, &m_places);
  PlanContents();
  PlanEndOfListing();
  if (m_o.countOnly) {
    const int error =
        PrintCountRows(m_files, m_elements, m_places, m_contentsPages, m_pages, m_totals);
    if (error != 0) m_stdoutError = error;
  }
}

void Job::PlanContents() {
  m_entries = ContentsEntries(m_files, m_elements, m_places);
  m_contentsPages = 0;
  if (m_o.contents && !m_entries.empty()) {
    m_contents = LayOutContents(m_page, m_page.headerHeight, LineHeightOf(m_dc, &m_textFont),
                                m_entries.size());
    m_contentsPages = m_contents.pages;
  }
  for (ContentsEntry& entry : m_entries) entry.page += m_contentsPages;
  m_totalPages = m_pages > 0 ? m_contentsPages + m_pages : 0;
}

void Job::PlanEndOfListing() {
  std::vector<size_t> printedFiles;
  const Placement* last = nullptr;
  m_totals = CountListing(m_files, m_elements, m_places, &printedFiles, &last);
  m_archive.sources.clear();
  for (size_t f : printedFiles) {
    const Source& s = m_files[f].source;
    if (m_o.attachSources) {
      m_archive.sources.push_back({m_files[f].shownPath, &s.bytes, s.sha256,
                                   FileModificationTime(s.path), s.isProtected});
    }
  }
  m_endLines.clear();
  if (last == nullptr) return;
  m_totals.date = m_printDate;
  m_totals.revision = m_revision;
  UseCodePage(kUtf8CodePage);
  m_endLines =
      PlaceEndOfListing(m_dc, &m_textFont, m_page, *last, m_contentsPages, &m_pages, &m_totals);
  m_totalPages = m_totals.pages;
}

void Job::DrawFooterOf(int page, const RunElement* head) {
  if (m_footer.empty()) return;
  const RunFooterTexts run{m_shownTitle, m_revision, m_printDate, m_printTime};
  DrawFooter(m_dc, m_page, &m_headerFont, m_footer,
             FooterValuesOf(run, page, m_totalPages, head ? &m_files[head->file] : nullptr,
                            head ? &head->element : nullptr));
}

void Job::AddBookmarks() {
  UseCodePage(kUtf8CodePage);
  std::vector<int> ids;
  for (const Bookmark& b : MakeBookmarks(m_entries, m_contentsPages > 0 ? 1 : 0)) {
    ids.push_back(m_out->AddBookmark(b.parent < 0 ? 0 : ids[b.parent], b.title, b.page));
  }
}

void Job::DrawContents(int index) {
  UseCodePage(kUtf8CodePage);
  DrawPageHeader(m_dc, m_page, &m_headerFont,
                 PageHeaderTexts(m_shownTitle, "", "", m_revision, m_printDate, index,
                                 m_totalPages));
  DrawFooterOf(index, nullptr);
  std::vector<std::pair<RECT, int>> links;
  DrawContentsPage(m_dc, m_page, m_contents, &m_headerFont, &m_textFont, m_entries, index, &links);
  for (const auto& [area, page] : links) m_out->AddLink(area, page);
}

void Job::Draw() {
  dev::Device* device = m_out->device();
  AddBookmarks();
  for (int index = 0; index < m_contentsPages; ++index) {
    m_progress.Show(index, m_totalPages, false);
    device->StartPage();
    DrawContents(index);
    device->EndPage();
  }
  size_t next = 0;  // first element not yet finished
  for (int page = 0; page < m_pages; ++page) {
    m_progress.Show(m_contentsPages + page, m_totalPages, false);
    device->StartPage();
    const int first = FirstElementOnPage(m_places, next, page);
    const RunElement* head = first < 0 ? nullptr : &m_elements[first];
    const RunFile* headFile = head ? &m_files[head->file] : nullptr;
    UseCodePage(kUtf8CodePage);
    DrawPageHeader(m_dc, m_page, &m_headerFont,
                   PageHeaderTexts(m_shownTitle, head ? head->element.caption : "",
                                   headFile ? WhereFrom(*headFile, head->element) : "", m_revision,
                                   headFile ? headFile->date : m_printDate, m_contentsPages + page,
                                   m_totalPages));
    DrawFooterOf(m_contentsPages + page, head);
    for (size_t i = next; i < m_elements.size(); ++i) {
      RunElement& e = m_elements[i];
      const RunFile& f = FileOf(e);
      const Placement& place = m_places[i];
      if (e.failed) {  // printed nothing in the counting pass: it has no pages
        if (i == next) next = i + 1;
        continue;
      }
      if (place.firstPage > page) break;
      if (page == place.firstPage) {
        UseCodePage(f.source.codePage);
        PrnRequest r = RequestFor(i, 0, place.rcFirst);
        Call(
            "KWPrnLoad", ",\"key\":" + JsonKey(r), &e, [&] { m_module.Load(&r); },
            [] { return std::string(",\"result\":1"); });
        int n = 0;
        bool ok =
            !e.failed &&
            Call(
                "KWPrnGetNbFolio", GetNbFolioFields(r, i), &e, [&] { n = m_module.GetNbFolio(&r); },
                [&] {
                  return ",\"result\":" + std::to_string(n) + ",\"rcUsed\":" + Json(r.rcUsed);
                });
        if (ok && r.rcUsed.left == kUnwritten && r.rcUsed.bottom == kUnwritten) {
          Fail(e, DiagnoseUnreadable(f.source, m_pw));
        } else if (ok && n != place.folios) {
          // The file changed between the passes: draw what was counted.
          m_progress.End();
          PrintEscaped(stderr, "tarvel-print: %s: changed while printing\n", f.source.path.c_str());
          m_status = 1;
        }
        if (!e.failed && place.hasCaption) {
          UseCodePage(kUtf8CodePage);
          DrawCaption(m_dc, &m_headerFont, place.caption, m_page.lineHeight, e.element.caption,
                      f.shownPath, LinesOf(e.element), f.source.sha256);
        }
      }
      if (!e.failed) {
        UseCodePage(f.source.codePage);
        PrnRequest r = RequestFor(i, page - place.firstPage, place.rcFirst);
        Call(
            "KWPrnDrawFolio",
            ",\"nFolio\":" + std::to_string(r.nFolio) + ",\"key\":" + JsonKey(r) +
                ",\"textFont\":\"text\",\"altFont\":\"alt\"",
            &e, [&] { m_module.DrawFolio(&r); }, [] { return std::string(); });
      }
      if (e.failed || page >= place.lastPage()) {
        // Drawn (or failed now): its folios are freed at once, so that memory stays flat
        // over a large project.
        Call(
            "KWPrnRelease", "", nullptr, [&] { m_module.Release(); }, [] { return std::string(); });
        next = i + 1;
      } else {
        break;  // the element goes on on the next page
      }
    }
    UseCodePage(kUtf8CodePage);
    DrawEndLines(m_dc, &m_headerFont, &m_textFont, m_endLines, page);
    device->EndPage();
  }
  m_progress.Show(m_totalPages, m_totalPages, true);
}

int Job::Run() {
  if (!m_inputFiles.OutputsAreNone(m_o, false, 0)) return 2;
  // The process code page as the program set it from --codepage: that of the sources that
  // are not UTF-8.
  m_fallbackCodePage = _getmbcp();
  m_shownTitle = ShownName(m_inputs.title, m_fallbackCodePage);
  // The counting pass measures on a device that writes nothing (the test device records
  // both passes): the output is opened only when there is something to print.
  const bool oneDevice = m_o.device == DeviceKind::kTest;
  if (const int status = SetUpDevice(oneDevice && !m_o.countOnly)) return status;
  if (m_o.pdfA) {
    std::string error;
    if (!ReadOutputProfile(kSrgbProfilePath, &m_archive.profile, &error)) {
      PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
      return 1;
    }
  }
  if (!RegisterElements()) return 1;
  // The listing of a protected source is its plain text: only its owner may read it,
  // unless --output-mode says otherwise. The record is open already; the document is made
  // with the mode.
  bool anyProtected = false;
  for (const RunFile& f : m_files) anyProtected = anyProtected || f.source.isProtected;
  m_outputMode = m_o.outputMode >= 0 ? m_o.outputMode : anyProtected ? 0600 : -1;
  if (m_outputMode >= 0) m_out->SetMode(m_outputMode);
  // One PLCopen project printed alone is titled with its own name.
  if (!m_inputs.titleGiven && m_files.size() == 1 && !m_files[0].projectName.empty()) {
    m_o.title = m_files[0].projectName;
    m_shownTitle = ShownName(m_o.title, m_fallbackCodePage);
  }
  if (!ResolveRevision(m_o.revision, PathsOf(m_inputs.sources), m_fallbackCodePage, &m_revision)) {
    return 1;
  }
  m_printTime = PrintTime();
  {
    // Checked with the options; shown in UTF-8 as the title.
    std::string error;
    ParseFooter(ShownName(m_o.footer, m_fallbackCodePage), &m_footer, &error);
  }
  if (const int status = CheckUtf8Fonts(m_o, *m_out, m_found, m_utf8Characters)) return status;
  Place();
  PauseForTest("counted", m_snapshots.folder());
  if (!m_inputFiles.OutputsAreNone(m_o, true, m_totalPages)) return 2;
  size_t printed = 0;
  for (const RunFile& f : m_files) printed += f.failed ? 0 : 1;
  if (!m_o.countOnly && m_pages > 0) {
    if (!oneDevice) {
      if (const int status = SetUpDevice(true)) return status;
    }
    m_progress.Enable(m_o.progress == 1 || (m_o.progress == -1 && isatty(STDERR_FILENO) &&
                                            (m_pages >= 50 || m_elements.size() >= 100)));
    Draw();
    PauseForTest("drawn", "");
  }
  m_out->FlushRecord();
  YTEClearPOUEnteredAttributes();
  std::string error;
  bool written = true;
  if (!m_o.countOnly && m_pages > 0) {
    written = m_out->Finish(&error);
    if (written) PauseForTest("committed", "");
  }
  DeleteDeviceContext(m_hdc);
  m_hdc = nullptr;
  if (!written) {
    PrintEscaped(stderr, "tarvel-print: %s: %s\n", m_o.OutputName().c_str(), error.c_str());
    return 1;
  }
  if (m_o.printer && m_pages > 0 &&
      !PrintFinishedPdf(*m_out, m_o.OutputName(), *m_o.printer, m_shownTitle, m_totalPages)) {
    return 1;
  }
  // The lines of --count (and a record on standard output) are the run's result: a full
  // disk or a closed standard output must not pass for success.
  const bool usesStandardOutput = m_o.countOnly || m_o.recordPath == "-" || m_o.ToStdout();
  if (usesStandardOutput && !StandardOutputWritten(m_stdoutError, &error)) {
    PrintEscaped(stderr, "tarvel-print: standard output: %s\n", error.c_str());
    return 1;
  }
  if (!m_o.countOnly && m_o.device == DeviceKind::kCairo) {
    if (m_pages == 0) {
      if (m_o.PrintOnly()) {
        fputs("tarvel-print: nothing printed; nothing sent to the printer\n", stderr);
      } else {
        PrintEscaped(stderr, "tarvel-print: nothing printed; %s not written\n",
                     m_o.OutputName().c_str());
      }
    } else if (m_status != 0) {
      PrintEscaped(stderr, "tarvel-print: %zu of %zu files printed\n", printed, m_files.size());
    }
  }
  return m_pages == 0 ? 1 : m_status;
}

}  // namespace

int RunPrintJob(const Options& options, PrintModule& module, PasswordSource& passwords,
                bool standardOutputClosed) {
  RunInputs inputs;
  std::string error;
  if (!GatherInputs(options, &inputs, &error)) {
    PrintEscaped(stderr, "tarvel-print: %s\n", error.c_str());
    return 1;
  }
  if (inputs.sources.empty()) {
    PrintEscaped(stderr, "tarvel-print: no POU sources found\n");
    return 1;
  }
  // The title is the document's: in the headers and in the PDF's information.
  Options withTitle = options;
  withTitle.title = inputs.title;
  Job job(withTitle, std::move(inputs), module, passwords);
  if (standardOutputClosed) job.SetStandardOutputError(EBADF);
  return job.Run();
}

}  // namespace tarvel::print
