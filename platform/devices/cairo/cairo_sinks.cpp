// The PDF, PNG and SVG sinks of the cairo device.
#include "cairo/cairo_sinks.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "cairo/cairo_png.h"

namespace tarvel::dev::cairo_impl {

namespace {

int PixelsOf(double points, int dpi) {
  return std::max(1, static_cast<int>(std::lround(points * dpi / 72.0)));
}

// The creation date of a PDF: as set, else from SOURCE_DATE_EPOCH, else empty (now).
std::string CreationDate(const CairoOptions& options) {
  if (!options.creationDate.empty()) return options.creationDate;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch == '\0') return {};
  char* end = nullptr;
  long long seconds = std::strtoll(epoch, &end, 10);
  if (*end != '\0' || seconds < 0) return {};
  time_t t = static_cast<time_t>(seconds);
  tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) return {};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// One file a sink writes: from the host's openFile (left open: the host owns it) or opened
// here by name (created or replaced, closed here). Written with write(2), so that the
// reason of a failure is kept for Sink::osError.
class OutputFile {
 public:
  OutputFile(const CairoOptions& options, int page, const std::string& path, int* osError)
      : m_osError(osError) {
    if (options.openFile) {
      m_fd = options.openFile(page);
    } else {
      m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      m_owned = true;
    }
    if (m_fd < 0) Failed(errno);
  }
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ok() const { return m_fd >= 0 && !m_failed; }

  /// cairo's write function; `closure` is the OutputFile.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<OutputFile*>(closure);
    if (!self->ok()) return CAIRO_STATUS_WRITE_ERROR;
    while (length > 0) {
      ssize_t n = write(self->m_fd, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        self->Failed(n < 0 ? errno : EIO);
        return CAIRO_STATUS_WRITE_ERROR;
      }
      data += n;
      length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
  }

  /// Write for the PDF: a failure is kept here and cairo is told the bytes went, so the
  /// surface never enters its error state (finishing a PDF in that state crashes cairo 1.16
  /// once the document has named destinations). The sink reports the failure itself.
  static cairo_status_t WriteOrDrop(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<OutputFile*>(closure);
    if (self->ok()) Write(closure, data, length);
    return CAIRO_STATUS_SUCCESS;
  }

  /// Closes a file opened here (a host's descriptor stays open); kWriteError when any write
  /// or the close failed.
  Status Close() {
    if (m_owned && m_fd >= 0 && close(m_fd) != 0) Failed(errno);
    if (m_owned) m_fd = -1;
    m_owned = false;
    return m_failed ? Status::kWriteError : Status::kOk;
  }

 private:
  void Failed(int err) {
    m_failed = true;
    if (*m_osError == 0) *m_osError = err != 0 ? err : EIO;
  }

  int m_fd = -1;
  bool m_owned = false;
  bool m_failed = false;
  int* m_osError;
};

class PdfSink final : public Sink {
 public:
  PdfSink(const CairoOptions& options, Status* error)
      : m_file(options, 0, options.path, &m_osError) {
    double scale = 72.0 / options.resolution;
    cairo_matrix_init_scale(&m_ctm, scale, scale);
    m_surface = cairo_pdf_surface_create_for_stream(OutputFile::WriteOrDrop, &m_file,
                                                    options.page.widthPt, options.page.heightPt);
    if (!options.title.empty())
      cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, options.title.c_str());
    if (!options.creator.empty())
      cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATOR,
                                     options.creator.c_str());
    std::string date = CreationDate(options);
    if (!date.empty())
      cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
    m_cr = cairo_create(m_surface);
    cairo_set_matrix(m_cr, &m_ctm);
    *error = m_file.ok() ? FromCairo(cairo_status(m_cr)) : Status::kWriteError;
  }
  ~PdfSink() override {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
  }
  cairo_t* BeginPage(int, Status* error) override {
    *error = FromCairo(cairo_status(m_cr));
    return *error == Status::kOk ? m_cr : nullptr;
  }
  Status EndPage(int) override {
    cairo_show_page(m_cr);
    const Status s = FromCairo(cairo_status(m_cr));
    return s == Status::kOk && !m_file.ok() ? Status::kWriteError : s;
  }
  cairo_surface_t* pdf() override { return m_surface; }
  Status Close() override {
    // Finishing writes the rest of the document; its status, the context's and every write
    // and the close of the file decide whether the PDF is whole.
    cairo_surface_finish(m_surface);
    Status s = FromCairo(cairo_status(m_cr));
    if (s == Status::kOk) s = FromCairo(cairo_surface_status(m_surface));
    const Status closed = m_file.Close();
    return s != Status::kOk ? s : closed;
  }

 private:
  OutputFile m_file;  // before the surface, which writes into it until destroyed
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
};

// PNG and SVG: a surface per page, written when the page ends.
class PerPageSink final : public Sink {
 public:
  explicit PerPageSink(const CairoOptions& options) : m_options(options) {
    m_svg = options.sink == CairoSink::kSvg;
    m_raster = options.rasterResolution > 0 ? options.rasterResolution : options.resolution;
    double scale =
        m_svg ? 72.0 / options.resolution : static_cast<double>(m_raster) / options.resolution;
    cairo_matrix_init_scale(&m_ctm, scale, scale);
    if (!m_svg && options.pngThreads > 0) {
      m_pool = std::make_unique<PngPool>(options.pngThreads, options.pngCompression);
      if (m_pool->threads() == 0) m_pool.reset();  // no thread to be had: encoded here
    }
  }
  ~PerPageSink() override {
    Drop();
    m_pool.reset();  // waits for the pages handed over
    if (m_spare != nullptr) cairo_surface_destroy(m_spare);
  }

  cairo_t* BeginPage(int page, Status* error) override {
    Drop();
    bool white = false;  // the surface is white paper already
    if (m_svg) {
      m_file = std::make_unique<OutputFile>(m_options, page, NumberedPath(m_options.path, page),
                                            &m_osError);
      if (!m_file->ok()) {
        *error = Status::kWriteError;
        m_file.reset();
        return nullptr;
      }
      m_surface = cairo_svg_surface_create_for_stream(
          OutputFile::Write, m_file.get(), m_options.page.widthPt, m_options.page.heightPt);
      cairo_svg_surface_set_document_unit(m_surface, CAIRO_SVG_UNIT_PT);
    } else {
      // The surface of a written page is drawn on again: painted white below, or made white
      // by the pool's encoder thread.
      const int width = PixelsOf(m_options.page.widthPt, m_raster);
      const int height = PixelsOf(m_options.page.heightPt, m_raster);
      if (m_pool) {
        m_surface = m_pool->TakeSurface(width, height, &white);
      } else if (m_spare != nullptr) {
        m_surface = m_spare;
        m_spare = nullptr;
      } else {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
      }
    }
    m_cr = cairo_create(m_surface);
    // White paper, in SVG too: a viewer would show a transparent page on its own
    // background, often dark.
    if (!white) {
      cairo_set_source_rgb(m_cr, 1, 1, 1);
      cairo_paint(m_cr);
    }
    cairo_set_matrix(m_cr, &m_ctm);
    *error = FromCairo(cairo_status(m_cr));
    return *error == Status::kOk ? m_cr : nullptr;
  }

  Status EndPage(int page) override {
    if (m_cr == nullptr) return Status::kInvalidState;
    Status s = FromCairo(cairo_status(m_cr));
    if (s == Status::kOk) {
      if (m_svg) {
        cairo_surface_finish(m_surface);
        s = FromCairo(cairo_surface_status(m_surface));
      } else {
        s = WritePage(page);
      }
    }
    const Status closed = Drop();
    return s != Status::kOk ? s : closed;
  }

  Status Close() override {
    Drop();
    if (!m_pool) return Status::kOk;
    m_pool->Finish();
    return PoolStatus();
  }

 private:
  // Writes the PNG page just drawn, here or through the pool; the page's surface goes to the
  // pool or stays for the next page.
  Status WritePage(int page) {
    cairo_destroy(m_cr);
    m_cr = nullptr;
    cairo_surface_flush(m_surface);
    Status s = FromCairo(cairo_surface_status(m_surface));
    if (s != Status::kOk) return s;
    const Raster raster{
        cairo_image_surface_get_data(m_surface), cairo_image_surface_get_width(m_surface),
        cairo_image_surface_get_height(m_surface), cairo_image_surface_get_stride(m_surface)};
    if (m_options.pageDrawn)
      m_options.pageDrawn(page, raster.data, raster.width, raster.height, raster.stride);
    // Opened here, in page order (the host's openFile is called in the drawing thread only,
    // and the files appear in the order of their pages); a descriptor from the host stays
    // open, one opened here is closed once written.
    const bool owned = !m_options.openFile;
    const int fd = owned ? open(NumberedPath(m_options.path, page).c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                         : m_options.openFile(page);
    if (fd < 0) {
      if (m_osError == 0) m_osError = errno != 0 ? errno : EIO;
      return Status::kWriteError;
    }
    if (m_pool) {
      m_pool->Submit(m_surface, fd, owned);
      m_surface = nullptr;
      return PoolStatus();
    }
    int err = 0;
    s = WritePngToFd(raster, m_options.pngCompression, fd, &m_scratch, &err);
    if (owned && close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      s = Status::kWriteError;
      if (m_osError == 0) m_osError = err;
    }
    m_spare = m_surface;
    m_surface = nullptr;
    return s;
  }

  // The pool's first error, and its errno for osError.
  Status PoolStatus() {
    int err = 0;
    const Status s = m_pool->status(&err);
    if (m_osError == 0) m_osError = err;
    return s;
  }

  // Lets go of the page; the status of its file's close, when the page was written.
  Status Drop() {
    if (m_cr != nullptr) cairo_destroy(m_cr);
    if (m_surface != nullptr) cairo_surface_destroy(m_surface);
    m_cr = nullptr;
    m_surface = nullptr;
    Status s = m_file ? m_file->Close() : Status::kOk;
    m_file.reset();
    return s;
  }

  CairoOptions m_options;
  bool m_svg = false;
  int m_raster = 0;
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
  std::unique_ptr<OutputFile> m_file;    // the page's file, while it is written
  cairo_surface_t* m_spare = nullptr;    // PNG without threads: the last page's surface
  std::unique_ptr<PngPool> m_pool;       // PNG with threads
  std::vector<unsigned char> m_scratch;  // PNG without threads: rows being compressed
};

}  // namespace

std::string NumberedPath(const std::string& path, int page) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    dot = path.size();  // no extension (a leading dot starts a hidden name, not one)
  char number[24];
  std::snprintf(number, sizeof number, "-%04d", page);
  return path.substr(0, dot) + number + path.substr(dot);
}

Status FromCairo(cairo_status_t status) {
  switch (status) {
    case CAIRO_STATUS_SUCCESS:
      return Status::kOk;
    case CAIRO_STATUS_NO_MEMORY:
      return Status::kNoMemory;
    case CAIRO_STATUS_WRITE_ERROR:
    case CAIRO_STATUS_FILE_NOT_FOUND:
    case CAIRO_STATUS_TEMP_FILE_ERROR:
      return Status::kWriteError;
    case CAIRO_STATUS_FONT_TYPE_MISMATCH:
    case CAIRO_STATUS_USER_FONT_ERROR:
      return Status::kBadFont;
    default:
      return Status::kWriteError;  // the output is not what was asked: not written
  }
}

std::unique_ptr<Sink> MakeSink(const CairoOptions& options, Status* error) {
  *error = Status::kOk;
  if (options.sink == CairoSink::kPdf) return std::make_unique<PdfSink>(options, error);
  return std::make_unique<PerPageSink>(options);
}

}  // namespace tarvel::dev::cairo_impl
