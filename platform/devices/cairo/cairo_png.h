// PNG files of the cairo device's raster pages, written for listings: a page drawn only in
// greys (black text on white paper) is stored as 8-bit grey, a page of at most 256 colours
// as an 8-bit palette, any other as 8-bit RGB; every pixel decodes to exactly the value
// cairo drew. Rows are stored unfiltered (text pages compress best so), deflated at a fast
// or a small level.
#pragma once

#include <cairo.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cairo_device.h"

namespace tarvel::dev::cairo_impl {

/// A page as cairo drew it: CAIRO_FORMAT_RGB24 pixels, `stride` bytes from row to row.
struct Raster {
  const unsigned char* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

/// Where the bytes of a PNG go: writes all `length` bytes, or returns false.
using PngWriteFn = bool (*)(void* closure, const unsigned char* data, size_t length);

/// Encodes `raster` as a PNG through `write`. kWriteError when a write failed, kNoMemory
/// when the compressor could not be set up. `scratch`, when given, holds the rows being
/// compressed and keeps its room for the next page. Safe to call from several threads at
/// once with different scratch buffers.
Status EncodePng(const Raster& raster, PngCompression compression, PngWriteFn write, void* closure,
                 std::vector<unsigned char>* scratch = nullptr);

/// Writes `raster` as a PNG to the file descriptor `fd` (every write checked, interrupted
/// writes resumed); does not close it. On a failed write, `*osError` gets its errno.
Status WritePngToFd(const Raster& raster, PngCompression compression, int fd,
                    std::vector<unsigned char>* scratch, int* osError);

/// Encodes finished pages in threads of its own while the drawing thread draws the next:
/// pages wait in a queue of at most two, and their surfaces are used again for later pages,
/// so memory stays flat however many pages there are (at most threads + 3 pages).
/// Every call is made from the drawing thread.
///
/// Use: `TakeSurface` for a page, draw, `Submit` it with the file it goes to; `Finish` at
/// the end. The first error of any page sticks; pages handed over after it are not written.
class PngPool {
 public:
  /// Starts `threads` encoder threads (at least one is asked for; `threads()` tells how
  /// many the system gave).
  PngPool(int threads, PngCompression compression);
  ~PngPool();  ///< finishes (waits for every page handed over)
  PngPool(const PngPool&) = delete;
  PngPool& operator=(const PngPool&) = delete;

  /// A surface of `width` x `height` RGB24 pixels for the next page: one whose page has been
  /// written, made white again by an encoder thread when there are several (`*white` true),
  /// or one whose pixels are undefined (`*white` false). Owned by the caller until submitted.
  cairo_surface_t* TakeSurface(int width, int height, bool* white);
  /// Hands over a finished page: its PNG goes to `fd`, which the pool closes when
  /// `closeFd` (a failed close is a write error). Waits while the queue is full. Takes the
  /// surface.
  void Submit(cairo_surface_t* surface, int fd, bool closeFd);
  /// The first error of the pages written so far (kOk when none), and in `*osError` the
  /// errno of a failed write or close (0 when none).
  Status status(int* osError);
  /// Waits until every page handed over is written and ends the threads.
  void Finish();
  /// The encoder threads running.
  int threads() const { return static_cast<int>(m_threads.size()); }

 private:
  struct Page {
    cairo_surface_t* surface;
    int fd;
    bool closeFd;
  };
  void Work();

  const PngCompression m_compression;
  const size_t m_queueLimit;
  // Encoder threads make written surfaces white again when there are several of them; a
  // single one is the slower side already, and the drawing thread paints instead.
  const bool m_clear;
  std::mutex m_mutex;
  std::condition_variable m_changed;  // a page queued or written, or the end asked
  std::deque<Page> m_queue;
  std::vector<cairo_surface_t*> m_free;               // surfaces of written pages
  std::vector<std::vector<unsigned char>> m_scratch;  // rows buffers not in use
  int m_busy = 0;                                     // pages being encoded
  bool m_ending = false;
  Status m_status = Status::kOk;
  int m_osError = 0;
  std::vector<std::thread> m_threads;
};

}  // namespace tarvel::dev::cairo_impl
