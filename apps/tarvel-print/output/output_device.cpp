// The devices of tarvel-print: cairo for documents, the test device for records.
#include "apps/tarvel-print/output/output_device.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "apps/tarvel-print/output/staged_output.h"
#include "platform/cairo_device.h"

namespace tarvel::print {

namespace {

// The cores this process may run on (its affinity, as taskset sets it), at most 64.
int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::clamp(CPU_COUNT(&set), 1, 64);
}

class CairoOutput final : public OutputDevice {
 public:
  explicit CairoOutput(const dev::CairoOptions& options) : m_device(options) {}
  // The files are written aside and put in place at Finish (staged_output.h).
  CairoOutput(dev::CairoOptions options, std::unique_ptr<StagedOutput> staged)
      : m_staged(std::move(staged)),
        m_path(options.path),
        m_device(WithStaging(std::move(options), m_staged.get())) {}
  // The PDF is written into `fd`: standard output (not closed here until Finish), or an
  // anonymous file in memory that this object owns (`owned`).
  CairoOutput(dev::CairoOptions options, int fd, bool owned)
      : m_fd(fd), m_owned(owned ? fd : -1), m_device(WithFile(std::move(options), fd)) {}
  dev::Device* device() override { return &m_device; }
  int AddBookmark(int parent, const std::string& title, int page) override {
    return m_device.AddOutlineEntry(parent, title, page);
  }
  void AddLink(const RECT& area, int page) override { m_device.AddPageLink(area, page); }
  bool Finish(std::string* error) override {
    if (!m_device.Close()) {
      const int err = m_device.osError();
      *error = err != 0 ? strerror(err) : dev::StatusText(m_device.status());
      if (m_staged) m_staged->Abandon();
      return false;
    }
    if (m_fd == STDOUT_FILENO) return FinishStdout(error);
    return !m_staged || m_staged->Commit(error);
  }
  int OpenDocument() override {
    if (m_staged) return open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (m_owned.fd < 0) return OutputDevice::OpenDocument();
    if (lseek(m_fd, 0, SEEK_SET) != 0) return -1;
    return fcntl(m_fd, F_DUPFD_CLOEXEC, 3);
  }
  std::optional<std::string> SubstituteFor(const dev::FontSpec& font) override {
    const dev::FontId id = m_device.RealizeFont(font);
    if (m_device.FoundAskedFamily(id)) return std::nullopt;
    return m_device.FoundFamily(id);
  }
  bool FamilyInstalled(const std::string& family) override {
    return m_device.FamilyInstalled(family);
  }
  std::vector<std::pair<char32_t, size_t>> MissingCharacters(const dev::FontSpec& font,
                                                             std::string_view text) override {
    return m_device.MissingCharacters(m_device.RealizeFont(font), text);
  }
  dev::CairoDevice& cairo() { return m_device; }
  dev::CairoFonts fonts() const override { return m_device.fonts(); }

 private:
  static dev::CairoOptions WithStaging(dev::CairoOptions options, StagedOutput* staged) {
    options.openFile = [staged](int page) { return staged->OpenFile(page); };
    return options;
  }
  static dev::CairoOptions WithFile(dev::CairoOptions options, int fd) {
    options.openFile = [fd](int) { return fd; };
    return options;
  }
  // Every write went through (the device checked each); what a file system reports late
  // comes with the flush of a regular file and with the close.
  static bool FinishStdout(std::string* error) {
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && fsync(STDOUT_FILENO) != 0 &&
        errno != EINVAL && errno != EROFS) {
      *error = strerror(errno);
      return false;
    }
    if (close(STDOUT_FILENO) != 0) {
      *error = strerror(errno);
      return false;
    }
    return true;
  }

  // A descriptor closed when it goes, after the device that writes into it.
  struct OwnedFd {
    explicit OwnedFd(int f = -1) : fd(f) {}
    ~OwnedFd() {
      if (fd >= 0) close(fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int fd;
  };

  std::unique_ptr<StagedOutput> m_staged;  // outlives the device, which writes into it
  int m_fd = -1;                           // the PDF's when not staged
  OwnedFd m_owned;                         // m_fd when it is the file in memory
  std::string m_path;                      // the target of the staged files
  dev::CairoDevice m_device;
};

std::unique_ptr<OutputDevice> MakeCairo(const Options& o, int pages, int mode, std::string* error,
                                        const FinishPdf& finishPdf, dev::CairoFonts fonts) {
  dev::CairoOptions c;
  switch (o.outputKind) {
    case OutputKind::kPdf:
      c.sink = dev::CairoSink::kPdf;
      break;
    case OutputKind::kPng:
      c.sink = dev::CairoSink::kPng;
      break;
    case OutputKind::kSvg:
      c.sink = dev::CairoSink::kSvg;
      break;
  }
  // Counting measures only: an SVG device writes a file per page ended, and no page is.
  if (pages == 0) c.sink = dev::CairoSink::kSvg;
  c.path = o.PageNames();
  c.page = dev::PageSize::Millimetres(o.paperWidthMm, o.paperHeightMm);
  c.resolution = o.EffectiveDpi();
  c.rasterResolution = o.pngDpi;
  c.pngCompression = o.pngSmall ? dev::PngCompression::kSmall : dev::PngCompression::kFast;
  c.pdfWriter = o.cairoPdf ? dev::PdfWriter::kCairo : dev::PdfWriter::kOwn;
  if (pages > 0) {
    // Pages are drawn in this thread and encoded or compressed in others, one per core by
    // default.
    const unsigned cores = std::thread::hardware_concurrency();
    const int threads = o.jobs > 0 ? o.jobs : static_cast<int>(std::clamp(cores, 1u, 64u));
    if (o.outputKind == OutputKind::kPng) c.pngThreads = threads;
    // A PDF's pages are compressed beside the drawing only where another core can do it:
    // on one core a thread would only add its switches.
    if (o.outputKind == OutputKind::kPdf)
      c.pdfThreads = o.jobs > 0 ? o.jobs : (UsableCores() > 1 ? UsableCores() : 0);
  }
  c.title = o.title.empty() ? o.output : o.title;
  c.creator = "tarvel-print " TARVEL_VERSION;
  c.defaultFace = o.textFont.family;
  c.fallbackFamilies = o.fallbackFonts;
  c.fonts = std::move(fonts);
  if (finishPdf && pages > 0) {
    c.finishPdf = [finishPdf, title = c.title, creator = c.creator](dev::PdfExtras& pdf) {
      finishPdf(pdf, title, creator);
    };
  }
  std::unique_ptr<CairoOutput> out;
  if (pages == 0) {
    out = std::make_unique<CairoOutput>(c);
  } else if (o.ToStdout()) {
    out = std::make_unique<CairoOutput>(c, STDOUT_FILENO, false);
  } else if (o.PrintOnly()) {
    // Nothing on disk: the listing may hold the plain text of protected sources.
    const int fd = memfd_create("tarvel-print.pdf", MFD_CLOEXEC);
    if (fd < 0) {
      *error = o.OutputName() + ": " + strerror(errno);
      return nullptr;
    }
    out = std::make_unique<CairoOutput>(c, fd, true);
  } else {
    auto staged = std::make_unique<StagedOutput>();
    staged->SetMode(mode);
    const StagedShape shape = o.outputFolder                     ? StagedShape::kPageFolder
                              : o.outputKind != OutputKind::kPdf ? StagedShape::kPageFiles
                                                                 : StagedShape::kDocument;
    if (!staged->Prepare(o.PageNames(), shape, pages, error)) {
      *error = o.output + ": " + *error;
      return nullptr;
    }
    out = std::make_unique<CairoOutput>(c, std::move(staged));
  }
  if (out->cairo().status() != dev::Status::kOk) {
    const int err = out->cairo().osError();
    *error =
        o.OutputName() + ": " + (err != 0 ? strerror(err) : dev::StatusText(out->cairo().status()));
    return nullptr;
  }
  return out;
}

}  // namespace

std::unique_ptr<OutputDevice> MakeTestOutput(const Options& o, std::string* error);

std::unique_ptr<OutputDevice> MakeOutputDevice(const Options& o, int pages, int mode,
                                               std::string* error, const FinishPdf& finishPdf,
                                               dev::CairoFonts fonts) {
  if (o.device == DeviceKind::kTest) return MakeTestOutput(o, error);
  return MakeCairo(o, pages, mode, error, finishPdf, std::move(fonts));
}

}  // namespace tarvel::print
