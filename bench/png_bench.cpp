// What the PNG pages would cost written as cairo writes a PNG (8-bit RGB, libpng's default
// filters and compression), the way the cairo device wrote them before it had a writer of
// its own: the pages given are read, written again that way into memory, and the bytes and
// the time per page reported beside the files' own bytes.
// Usage: png_bench FILE.png...
#include <cairo.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

namespace {

cairo_status_t Count(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<long*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: png_bench FILE.png...\n");
    return 2;
  }
  long ours = 0, cairos = 0;
  double seconds = 0;
  int pages = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;
    cairo_surface_t* page = cairo_image_surface_create_from_png(argv[i]);
    if (cairo_surface_status(page) != CAIRO_STATUS_SUCCESS) {
      fprintf(stderr, "%s: not a PNG\n", argv[i]);
      return 1;
    }
    // As the page surface was: RGB24.
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                      cairo_image_surface_get_width(page),
                                                      cairo_image_surface_get_height(page));
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_surface(cr, page, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    const auto start = std::chrono::steady_clock::now();
    cairo_surface_write_to_png_stream(rgb, Count, &cairos);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cairo_surface_destroy(rgb);
    cairo_surface_destroy(page);
    ours += static_cast<long>(st.st_size);
    ++pages;
  }
  printf("pages=%d bytes=%ld cairo_bytes=%ld cairo_ms_per_page=%.2f\n", pages, ours, cairos,
         pages > 0 ? 1000 * seconds / pages : 0.0);
  return 0;
}
