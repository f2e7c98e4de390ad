// PNG pages of the cairo device, decoded with libpng: exactly the pixels drawn, in the
// smallest colour type that holds them, whichever compression and however many encoding
// threads; errors of a page reported at its end or at close.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cairo/cairo_test_support.h"
#include "platform/cairo_device.h"
#include "platform/mbcs.h"
#include "support/temp_dir.h"

namespace {

using tarvel::dev::CairoDevice;
using tarvel::dev::CairoOptions;
using tarvel::dev::CairoSink;
using tarvel::dev::FontId;
using tarvel::dev::FontSpec;
using tarvel::dev::PngCompression;
using tarvel::dev::Status;
using tarvel::testing::MeasuredRun;
using tarvel::testing::SmallPage;

FontSpec Em(int ppem) {
  FontSpec spec;
  spec.height = -ppem;
  return spec;
}

void Draw(CairoDevice& device, FontId font, const std::string& text, int x, int y,
          COLORREF color = 0, bool underline = false) {
  tarvel::testing::DrawMeasured(device, font, tarvel::testing::Measure(device, font, text), x, y,
                                {0, 0, 10000, 10000}, color, underline);
}

// A PNG file read with libpng: its pixels as 0xRRGGBB and how it stores them.
struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  bool grey = false, palette = false;
  std::vector<unsigned> pixels;
};

Decoded Decode(const std::string& path) {
  Decoded d;
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return d;
  d.grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  d.palette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return d;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    d.pixels.push_back((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]);
  d.ok = true;
  return d;
}

// The pages' pixels as the device drew them, kept through its pageDrawn hook.
struct DrawnPages {
  std::map<int, std::vector<unsigned>> pixels;
  void Hook(CairoOptions* options) {
    options->pageDrawn = [this](int page, const unsigned char* data, int width, int height,
                                int stride) {
      std::vector<unsigned>& out = pixels[page];
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          unsigned p;
          memcpy(&p, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
          out.push_back(p & 0xFFFFFF);
        }
    };
  }
};

enum class Stored { kGrey, kPalette, kRgb };

struct Scenario {
  const char* what;
  int codePage;
  Stored stored;
  void (*draw)(CairoDevice& device);
};

const Scenario kScenarios[] = {
    {"text", 1252, Stored::kGrey,
     [](CairoDevice& d) {
       FontId small = d.RealizeFont(Em(14)), large = d.RealizeFont(Em(30));
       Draw(d, small, "   1  IF nCount > 10 THEN bDone := TRUE; END_IF;", 10, 10);
       Draw(d, large, "gjpqy|WM \xE9\xFC\xDF", 10, 40);
       Draw(d, small, "underlined", 10, 90, 0, true);
     }},
    {"double-byte characters", 932, Stored::kGrey,
     [](CairoDevice& d) {
       FontId font = d.RealizeFont(Em(24));
       // Hiragana A I U, full-width A, a kanji, with single bytes between.
       Draw(d, font, "x\x82\xA0\x82\xA2\x82\xA4 \x82\x60\x88\x9F;", 10, 20);
     }},
    {"empty page", 1252, Stored::kGrey, [](CairoDevice&) {}},
    {"red text", 1252, Stored::kPalette,
     [](CairoDevice& d) {
       // Red on white, anti-aliased: at most 256 colours, a palette holds them.
       FontId font = d.RealizeFont(Em(20));
       Draw(d, font, "red ink", 10, 10, RGB(255, 0, 0));
       Draw(d, font, "@#%&WM", 10, 40, RGB(255, 0, 0));
     }},
    {"many colours", 1252, Stored::kRgb,
     [](CairoDevice& d) {
       FontId font = d.RealizeFont(Em(18));
       // Anti-aliased edges in twenty colours make far more than 256.
       for (int i = 0; i < 20; ++i)
         Draw(d, font, "@#%&", 10 + (i % 5) * 100, 10 + (i / 5) * 40,
              RGB(i * 12, 255 - i * 11, (i * 73) % 256));
     }},
};

struct Setting {
  const char* what;
  PngCompression compression;
  int threads;
};

const Setting kSettings[] = {
    {"fast, in the drawing thread", PngCompression::kFast, 0},
    {"small, in the drawing thread", PngCompression::kSmall, 0},
    {"fast, one thread (the drawing thread paints)", PngCompression::kFast, 1},
    {"fast, three threads (they paint)", PngCompression::kFast, 3},
};

TEST(CairoPngPixels, PagesDecodeToExactlyThePixelsDrawn) {
  // Every scenario twice, one a page, all in one device: with threads, every page must still
  // land in its own file, and the second round draws on surfaces used before, which must be
  // white paper again (the same pixels as drawn without threads).
  constexpr int kRounds = 2;
  const int pages = kRounds * static_cast<int>(std::size(kScenarios));
  std::map<int, std::vector<unsigned>> withoutThreads;
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(setting.what);
    tarvel::testing::TempDir dir;
    DrawnPages drawn;
    CairoOptions options = SmallPage(CairoSink::kPng, dir.File("page.png"));
    options.pngCompression = setting.compression;
    options.pngThreads = setting.threads;
    drawn.Hook(&options);
    CairoDevice device(options);
    ASSERT_EQ(device.status(), Status::kOk);
    for (int round = 0; round < kRounds; ++round) {
      for (const Scenario& s : kScenarios) {
        ASSERT_EQ(_setmbcp(s.codePage), 0);
        device.StartPage();
        s.draw(device);
        device.EndPage();
      }
    }
    _setmbcp(1252);
    ASSERT_TRUE(device.Close()) << StatusText(device.status());
    ASSERT_EQ(drawn.pixels.size(), static_cast<size_t>(pages));
    if (withoutThreads.empty()) withoutThreads = drawn.pixels;
    const SIZE page = device.GetPageSize();
    for (int number = 1; number <= pages; ++number) {
      const Scenario& s = kScenarios[(number - 1) % std::size(kScenarios)];
      SCOPED_TRACE(testing::Message() << s.what << ", page " << number);
      Decoded d = Decode(device.PagePath(number));
      ASSERT_TRUE(d.ok) << device.PagePath(number);
      EXPECT_EQ(d.width, page.cx);
      EXPECT_EQ(d.height, page.cy);
      const std::vector<unsigned>& expected = drawn.pixels[number];
      ASSERT_EQ(d.pixels.size(), expected.size());
      size_t differing = 0, ink = 0;
      for (size_t k = 0; k < expected.size(); ++k) {
        differing += d.pixels[k] != expected[k];
        ink += expected[k] != 0xFFFFFF;
      }
      EXPECT_EQ(differing, 0u) << "pixels differ from those drawn";
      EXPECT_TRUE(expected == withoutThreads[number]) << "drawn otherwise than without threads";
      if (std::string(s.what) == "empty page") {
        EXPECT_EQ(ink, 0u) << "white paper";
      } else {
        EXPECT_GT(ink, 100u) << "something was drawn";
      }
      EXPECT_EQ(d.grey, s.stored == Stored::kGrey);
      EXPECT_EQ(d.palette, s.stored == Stored::kPalette);
    }
  }
}

TEST(CairoPngPixels, UnwritablePageIsReportedWithOrWithoutThreads) {
  // Page 2's file cannot be made (a folder stands in its place): the device fails, at that
  // page's end without threads, at the latest at close with them; page 1 is written whole.
  for (int threads : {0, 2}) {
    SCOPED_TRACE(threads);
    tarvel::testing::TempDir dir;
    CairoOptions options = SmallPage(CairoSink::kPng, dir.File("page.png"));
    options.pngThreads = threads;
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("page-0002.png")));
    CairoDevice device(options);
    FontId font = device.RealizeFont(Em(20));
    for (int page = 1; page <= 3; ++page) {
      device.StartPage();
      Draw(device, font, "page " + std::to_string(page), 10, 10);
      device.EndPage();
      if (threads == 0 && page == 2) {
        EXPECT_EQ(device.status(), Status::kWriteError);
      }
    }
    EXPECT_FALSE(device.Close());
    EXPECT_EQ(device.status(), Status::kWriteError);
    EXPECT_TRUE(Decode(dir.File("page-0001.png")).ok);
  }
}

// A device made with the fonts of one before it takes them over (the faces opened, the
// fallbacks found, the byte tables), when it would make the same ones, and draws the same
// pixels as a device with fonts of its own, although the first measured in another sink
// (another map to device space, so other scaled fonts).
TEST(CairoFontsHandOver, ADeviceTakingAnothersFontsDrawsAsOneWithItsOwn) {
  tarvel::testing::TempDir dir;
  ASSERT_EQ(_setmbcp(65001), 0);
  const std::string text = "Handover \xC3\x84 \xE6\xBC\xA2\xE5\xAD\x97 \xE2\x9C\x93";
  tarvel::dev::CairoFonts fonts;
  {
    CairoDevice measuring(SmallPage(CairoSink::kSvg, dir.File("m.svg")));
    const FontId font = measuring.RealizeFont(Em(30));
    EXPECT_GT(tarvel::testing::Measure(measuring, font, text).width, 0);
    // A page drawn makes scaled fonts for this sink's map.
    measuring.StartPage();
    Draw(measuring, font, text, 10, 20);
    measuring.EndPage();
    fonts = measuring.fonts();
  }
  ASSERT_NE(fonts, nullptr);
  auto drawn = [&](const std::string& name, tarvel::dev::CairoFonts given,
                   tarvel::dev::CairoFonts* taken) {
    CairoOptions options = SmallPage(CairoSink::kPng, dir.File(name));
    options.fonts = std::move(given);
    CairoDevice device(options);
    *taken = device.fonts();
    device.StartPage();
    Draw(device, device.RealizeFont(Em(30)), text, 10, 20);
    device.EndPage();
    EXPECT_TRUE(device.Close());
    return Decode(device.PagePath(1));
  };
  tarvel::dev::CairoFonts taken, own;
  const Decoded handedOver = drawn("taken.png", fonts, &taken);
  const Decoded fresh = drawn("own.png", nullptr, &own);
  EXPECT_EQ(taken, fonts);
  EXPECT_NE(own, fonts);
  ASSERT_TRUE(handedOver.ok && fresh.ok);
  EXPECT_EQ(handedOver.pixels, fresh.pixels);

  // Other settings, other fonts: the device makes its own.
  CairoOptions other = SmallPage(CairoSink::kPng, dir.File("other.png"));
  other.defaultFace = "DejaVu Serif";
  other.fonts = fonts;
  EXPECT_NE(CairoDevice(other).fonts(), fonts);
  _setmbcp(1252);
}

}  // namespace
