// The PNG writer of the cairo device's raster pages.
#include "cairo/cairo_png.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

namespace tarvel::dev::cairo_impl {

namespace {

enum class Kind { kGrey, kPalette, kRgb };

constexpr unsigned kNoColor = 0xFFFFFFFFu;  // never a pixel: the top byte is masked off

uint32_t Pixel(const Raster& r, int x, int y) {
  uint32_t p;
  std::memcpy(&p, r.data + static_cast<size_t>(y) * r.stride + static_cast<size_t>(x) * 4, 4);
  return p & 0xFFFFFF;  // RGB24 leaves the top byte undefined
}

// The colours of a page of at most 256 of them, each with its palette index.
class Palette {
 public:
  Palette() { m_slots.fill(kNoColor); }
  /// Adds `c`; false when it would be the 257th colour.
  bool Add(uint32_t c) {
    size_t i = Slot(c);
    if (m_slots[i] == c) return true;
    if (m_colors.size() == 256) return false;
    m_slots[i] = c;
    m_index[i] = static_cast<unsigned char>(m_colors.size());
    m_colors.push_back(c);
    return true;
  }
  unsigned char IndexOf(uint32_t c) const { return m_index[Slot(c)]; }
  const std::vector<uint32_t>& colors() const { return m_colors; }

 private:
  // Open addressing in 1024 slots: at most a quarter full.
  size_t Slot(uint32_t c) const {
    size_t i = (c * 2654435761u) >> 22;
    while (m_slots[i] != c && m_slots[i] != kNoColor) i = (i + 1) & 1023;
    return i;
  }
  std::array<uint32_t, 1024> m_slots;
  std::array<unsigned char, 1024> m_index{};
  std::vector<uint32_t> m_colors;
};

// The page's rows as PNG stores them unfiltered: per row the filter byte 0, then the samples
// (one grey byte, one palette index or three bytes of RGB per pixel). Grey when every pixel
// has r == g == b, found while the grey rows are made; else a palette when 256 colours
// suffice; else RGB.
Kind MakeRows(const Raster& r, Palette* palette, std::vector<unsigned char>* rows) {
  const size_t width = static_cast<size_t>(r.width);
  rows->resize((1 + width) * static_cast<size_t>(r.height));
  bool grey = true;
  for (int y = 0; y < r.height && grey; ++y) {
    const unsigned char* src = r.data + static_cast<size_t>(y) * r.stride;
    unsigned char* dst = rows->data() + (1 + width) * static_cast<size_t>(y);
    *dst++ = 0;
    uint32_t differ = 0;
    for (size_t x = 0; x < width; ++x) {
      uint32_t p;
      std::memcpy(&p, src + x * 4, 4);
      differ |= (p ^ (p >> 8)) & 0xFFFF;       // r ^ g and g ^ b
      dst[x] = static_cast<unsigned char>(p);  // blue, which is the grey
    }
    grey = differ == 0;
  }
  if (grey) return Kind::kGrey;

  bool fits = true;
  for (int y = 0; y < r.height && fits; ++y) {
    uint32_t last = kNoColor;
    for (int x = 0; x < r.width && fits; ++x) {
      const uint32_t c = Pixel(r, x, y);
      if (c != last) fits = palette->Add(c);
      last = c;
    }
  }
  const Kind kind = fits ? Kind::kPalette : Kind::kRgb;
  const size_t rowBytes = 1 + width * (fits ? 1 : 3);
  rows->resize(rowBytes * static_cast<size_t>(r.height));
  for (int y = 0; y < r.height; ++y) {
    unsigned char* dst = rows->data() + rowBytes * static_cast<size_t>(y);
    *dst++ = 0;
    for (int x = 0; x < r.width; ++x) {
      const uint32_t c = Pixel(r, x, y);
      if (fits) {
        dst[x] = palette->IndexOf(c);
      } else {
        dst[3 * x] = static_cast<unsigned char>(c >> 16);
        dst[3 * x + 1] = static_cast<unsigned char>(c >> 8);
        dst[3 * x + 2] = static_cast<unsigned char>(c);
      }
    }
  }
  return kind;
}

void PutBig32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

class ChunkWriter {
 public:
  ChunkWriter(PngWriteFn write, void* closure) : m_write(write), m_closure(closure) {}
  bool Raw(const unsigned char* data, size_t n) {
    return m_ok = m_ok && m_write(m_closure, data, n);
  }
  bool Chunk(const char type[4], const unsigned char* data, size_t n) {
    unsigned char head[8];
    PutBig32(head, static_cast<uint32_t>(n));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (n > 0) crc = crc32(crc, data, static_cast<uInt>(n));
    unsigned char tail[4];
    PutBig32(tail, static_cast<uint32_t>(crc));
    return Raw(head, 8) && (n == 0 || Raw(data, n)) && Raw(tail, 4);
  }
  bool ok() const { return m_ok; }

 private:
  PngWriteFn m_write;
  void* m_closure;
  bool m_ok = true;
};

}  // namespace

namespace {

Status Encode(const Raster& r, PngCompression compression, PngWriteFn write, void* closure,
              std::vector<unsigned char>* scratch) {
  Palette palette;
  std::vector<unsigned char> own;
  std::vector<unsigned char>& rows = scratch != nullptr ? *scratch : own;
  const Kind kind = MakeRows(r, &palette, &rows);

  z_stream z{};
  const int level = compression == PngCompression::kSmall ? 9 : 1;
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return Status::kNoMemory;
  }
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&z};

  ChunkWriter out(write, closure);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char ihdr[13];
  PutBig32(ihdr, static_cast<uint32_t>(r.width));
  PutBig32(ihdr + 4, static_cast<uint32_t>(r.height));
  ihdr[8] = 8;                                                         // bits per sample
  ihdr[9] = kind == Kind::kGrey ? 0 : kind == Kind::kPalette ? 3 : 2;  // colour type
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filtering, no interlace
  out.Raw(kSignature, sizeof kSignature);
  out.Chunk("IHDR", ihdr, sizeof ihdr);
  if (kind == Kind::kPalette) {
    std::vector<unsigned char> plte;
    for (uint32_t c : palette.colors()) {
      plte.push_back(static_cast<unsigned char>(c >> 16));
      plte.push_back(static_cast<unsigned char>(c >> 8));
      plte.push_back(static_cast<unsigned char>(c));
    }
    out.Chunk("PLTE", plte.data(), plte.size());
  }

  // The rows deflated in one stream, written in IDAT chunks of 64 KB.
  std::vector<unsigned char> idat(1 << 16);
  z.next_in = rows.data();
  z.avail_in = static_cast<uInt>(rows.size());
  int status = Z_OK;
  while (out.ok() && status != Z_STREAM_END) {
    z.next_out = idat.data();
    z.avail_out = static_cast<uInt>(idat.size());
    status = deflate(&z, Z_FINISH);
    if (status == Z_STREAM_ERROR) return Status::kNoMemory;
    if (z.avail_out < idat.size()) out.Chunk("IDAT", idat.data(), idat.size() - z.avail_out);
  }
  out.Chunk("IEND", nullptr, 0);
  return out.ok() ? Status::kOk : Status::kWriteError;
}

}  // namespace

Status EncodePng(const Raster& r, PngCompression compression, PngWriteFn write, void* closure,
                 std::vector<unsigned char>* scratch) {
  // Encoder threads must not end the program: a failed allocation is the page's error.
  try {
    return Encode(r, compression, write, closure, scratch);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
}

namespace {

struct FdWriter {
  int fd;
  int error;  // errno of the first failed write
};

bool WriteAll(void* closure, const unsigned char* data, size_t length) {
  auto* w = static_cast<FdWriter*>(closure);
  while (length > 0) {
    ssize_t n = write(w->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w->error = n < 0 && errno != 0 ? errno : EIO;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

Raster RasterOf(cairo_surface_t* surface) {
  return Raster{cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
                cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
}

}  // namespace

Status WritePngToFd(const Raster& raster, PngCompression compression, int fd,
                    std::vector<unsigned char>* scratch, int* osError) {
  FdWriter writer{fd, 0};
  const Status s = EncodePng(raster, compression, WriteAll, &writer, scratch);
  if (writer.error != 0) *osError = writer.error;
  return s;
}

PngPool::PngPool(int threads, PngCompression compression)
    : m_compression(compression), m_queueLimit(2), m_clear(threads > 1) {
  threads = std::max(threads, 1);
  // Every surface there can be at once: one drawn, the queue's, one per thread; a rows buffer
  // per thread at most. Reserved, so that giving one back never allocates in an encoder
  // thread.
  m_free.reserve(static_cast<size_t>(threads) + m_queueLimit + 1);
  m_scratch.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    try {
      m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked; none at all is for the owner to see
    }
  }
}

PngPool::~PngPool() {
  Finish();
  for (cairo_surface_t* s : m_free) cairo_surface_destroy(s);
}

cairo_surface_t* PngPool::TakeSurface(int width, int height, bool* white) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_free.empty()) {
      cairo_surface_t* s = m_free.back();
      m_free.pop_back();
      if (cairo_image_surface_get_width(s) == width &&
          cairo_image_surface_get_height(s) == height) {
        *white = m_clear;
        return s;
      }
      cairo_surface_destroy(s);
    }
  }
  *white = false;
  return cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
}

void PngPool::Submit(cairo_surface_t* surface, int fd, bool closeFd) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return m_queue.size() < m_queueLimit; });
  m_queue.push_back(Page{surface, fd, closeFd});
  m_changed.notify_all();
}

Status PngPool::status(int* osError) {
  std::lock_guard<std::mutex> lock(m_mutex);
  *osError = m_osError;
  return m_status;
}

void PngPool::Finish() {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.empty() && m_busy == 0; });
    m_ending = true;
    m_changed.notify_all();
  }
  for (std::thread& t : m_threads) t.join();
  m_threads.clear();
}

void PngPool::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return !m_queue.empty() || m_ending; });
    if (m_queue.empty()) return;  // ending, nothing left
    Page page = m_queue.front();
    m_queue.pop_front();
    // Rows buffers go from page to page, not from thread to thread: as many as pages are
    // encoded at once, however many threads wait.
    std::vector<unsigned char> scratch;
    if (!m_scratch.empty()) {
      scratch = std::move(m_scratch.back());
      m_scratch.pop_back();
    }
    ++m_busy;
    const bool failedBefore = m_status != Status::kOk;
    m_changed.notify_all();  // room in the queue
    lock.unlock();
    // After an error the run has failed: later pages are not encoded, only closed.
    int err = 0;
    Status s = failedBefore
                   ? Status::kOk
                   : WritePngToFd(RasterOf(page.surface), m_compression, page.fd, &scratch, &err);
    if (page.closeFd && close(page.fd) != 0 && !failedBefore && s == Status::kOk) {
      s = Status::kWriteError;
      err = errno;
    }
    // White paper again, here rather than in the drawing thread: every byte 0xFF is white
    // in RGB24 (the top byte is not used).
    if (m_clear) {
      cairo_surface_flush(page.surface);
      memset(cairo_image_surface_get_data(page.surface), 0xFF,
             static_cast<size_t>(cairo_image_surface_get_stride(page.surface)) *
                 static_cast<size_t>(cairo_image_surface_get_height(page.surface)));
      cairo_surface_mark_dirty(page.surface);
    }
    lock.lock();
    if (m_status == Status::kOk) m_status = s;
    if (m_osError == 0) m_osError = err;
    m_free.push_back(page.surface);
    m_scratch.push_back(std::move(scratch));
    --m_busy;
    m_changed.notify_all();
  }
}

}  // namespace tarvel::dev::cairo_impl
