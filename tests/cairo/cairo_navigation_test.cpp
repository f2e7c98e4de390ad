// Navigation in the cairo device's PDF, read back with qpdf, from both writers: nested
// outline entries that open their pages, links to later and earlier pages, the document
// information; the sinks without navigation ignore it. And what a host adds to our own
// writer's PDF (CairoOptions::finishPdf).
#include <gtest/gtest.h>

#include "cairo/cairo_test_support.h"
#include "platform/cairo_device.h"
#include "platform/mbcs.h"
#include "support/pdf_navigation.h"
#include "support/temp_dir.h"

namespace {

using tarvel::dev::CairoDevice;
using tarvel::dev::CairoOptions;
using tarvel::dev::CairoSink;
using tarvel::dev::FontId;
using tarvel::dev::FontSpec;
using tarvel::dev::PdfExtras;
using tarvel::dev::PdfWriter;
using tarvel::dev::Status;

// An empty fixture that carries only the writer under test; each TEST_P below runs once for each
// writer listed at the end of the file.
class CairoPdfNavigation : public ::testing::TestWithParam<PdfWriter> {};

// Something on the page: cairo leaves a page without drawing out of its navigation.
void Ink(CairoDevice& device, FontId font, const std::string& text) {
  tarvel::testing::DrawMeasured(device, font, tarvel::testing::Measure(device, font, text), 20, 20,
                                {0, 0, 500, 300});
}

TEST_P(CairoPdfNavigation, OutlineAndLinksOpenTheirPages) {
  tarvel::testing::TempDir dir;
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPdf, dir.File("nav.pdf"));
  options.pdfWriter = GetParam();
  options.title = "Bottling line";
  options.creator = "tarvel-print 9.8.7";
  CairoDevice device(options);
  FontSpec spec;
  spec.height = -20;
  const FontId font = device.RealizeFont(spec);
  ASSERT_EQ(_setmbcp(1252), 0);
  // Entries made before their pages are drawn, and one after.
  const int line = device.AddOutlineEntry(CairoDevice::kOutlineRoot, "Line1", 2, true);
  ASSERT_NE(line, CairoDevice::kOutlineRoot);
  device.AddOutlineEntry(line, "FUNCTION_BLOCK FB2", 2);
  // The literal is split after \xdc because the 2 is a hex digit and would be read as part of the
  // escape.
  device.AddOutlineEntry(line,
                         "FUNCTION_BLOCK F\xdc"
                         "2",
                         3);  // 1252: U+00DC
  const RECT areas[] = {{30, 40, 330, 70}, {30, 80, 330, 110}, {30, 120, 330, 150}};
  for (int page = 1; page <= 4; ++page) {
    device.StartPage();
    Ink(device, font, "Page " + std::to_string(page));
    if (page == 1) {
      // Page 1 links to pages 2, 3 and 4, which are not drawn yet. The link on page 4 covers the
      // other direction, to a page already finished.
      for (int i = 0; i < 3; ++i) device.AddPageLink(areas[i], i + 2);  // later pages
    }
    if (page == 4) device.AddPageLink(areas[0], 1);  // an earlier page
    device.EndPage();
  }
  // Entries are still taken after the last EndPage, up to Close.
  device.AddOutlineEntry(CairoDevice::kOutlineRoot, "PROGRAM Top", 4);
  ASSERT_TRUE(device.Close()) << StatusText(device.status());

  const auto nav = tarvel::testing::ReadPdfNavigation(options.path);
  ASSERT_EQ(nav.error, "");
  EXPECT_FALSE(nav.damaged);
  EXPECT_EQ(nav.pages, 4);
  EXPECT_EQ(nav.title, "Bottling line");
  EXPECT_EQ(nav.creator, "tarvel-print 9.8.7");
  ASSERT_EQ(nav.outline.size(), 2u);
  EXPECT_EQ(nav.outline[0].title, "Line1");
  EXPECT_EQ(nav.outline[0].page, 2);
  ASSERT_EQ(nav.outline[0].kids.size(), 2u);
  EXPECT_EQ(nav.outline[0].kids[0].title, "FUNCTION_BLOCK FB2");
  EXPECT_EQ(nav.outline[0].kids[0].page, 2);
  EXPECT_EQ(nav.outline[0].kids[1].title,
            "FUNCTION_BLOCK F\xc3\x9c"
            "2");  // UTF-8
  EXPECT_EQ(nav.outline[0].kids[1].page, 3);
  EXPECT_EQ(nav.outline[1].title, "PROGRAM Top");
  EXPECT_EQ(nav.outline[1].page, 4);

  ASSERT_EQ(nav.links.size(), 4u);
  // A PDF measures in points from the bottom of the page, the device in units from the top. At 150
  // dpi the scale would be 0.48, so a left edge of 30 units becomes 14.4 pt, and a top edge is
  // subtracted from the page height.
  const double scale = 72.0 / options.resolution, height = options.page.heightPt;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& link = nav.links[i];
    EXPECT_EQ(link.page, 1);
    EXPECT_EQ(link.target, i + 2);
    // Logical units to points, y from the bottom; cairo keeps whole points.
    EXPECT_NEAR(link.left, areas[i].left * scale, 1.0);
    EXPECT_NEAR(link.right, areas[i].right * scale, 1.0);
    EXPECT_NEAR(link.top, height - areas[i].top * scale, 1.0);
    EXPECT_NEAR(link.bottom, height - areas[i].bottom * scale, 1.0);
  }
  EXPECT_EQ(nav.links[3].page, 4);
  EXPECT_EQ(nav.links[3].target, 1);
}

TEST_P(CairoPdfNavigation, OtherSinksIgnoreItAndALinkOutsideAPageIsAnError) {
  tarvel::testing::TempDir dir;
  for (CairoSink sink : {CairoSink::kPng, CairoSink::kSvg}) {
    // These sinks answer with the root id and leave the status at kOk, so a host can make the same
    // calls for every output and pass the result on as a parent.
    CairoDevice device(tarvel::testing::SmallPage(sink, dir.File("nav.out")));
    EXPECT_EQ(device.AddOutlineEntry(CairoDevice::kOutlineRoot, "FB2", 1),
              CairoDevice::kOutlineRoot);
    device.StartPage();
    device.AddPageLink({10, 10, 100, 40}, 1);
    device.EndPage();
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(device.status(), Status::kOk);
  }
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPdf, dir.File("out.pdf"));
  options.pdfWriter = GetParam();
  CairoDevice pdf(options);
  // No page has been started, so the link has no page to belong to.
  pdf.AddPageLink({10, 10, 100, 40}, 1);
  EXPECT_EQ(pdf.status(), Status::kInvalidState);
}

// Objects, a stream and catalog entries of the host's own go into the document, and the
// identifier it is told is the trailer's.
TEST(CairoPdfExtras, WhatTheHostAddsIsInTheCatalog) {
  tarvel::testing::TempDir dir;
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPdf, dir.File("extras.pdf"));
  options.creationDate = "2026-12-22T10:00:00Z";
  std::string id, date;
  int calls = 0;
  // The callback captures local variables by reference, so they have to live until the device has
  // closed; they are declared before it for that. It must run exactly once, as a second run would
  // append to id again.
  options.finishPdf = [&](PdfExtras& extras) {
    ++calls;
    // Both numbers are taken before the objects are written, so that the catalog entries can refer
    // to them as "n 0 R".
    const int metadata = extras.NewObject(), intent = extras.NewObject();
    extras.AddStream(metadata, "<</Type/Metadata/Subtype/XML>>", "<x:xmpmeta>hand-made</x:xmpmeta>",
                     false);
    extras.AddObject(intent, "<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB)>>");
    extras.SetCatalogEntry("/Metadata", std::to_string(metadata) + " 0 R");
    extras.SetCatalogEntry("/OutputIntents", "[" + std::to_string(intent) + " 0 R]");
    // Two hex digits and the terminating null for each byte of the identifier.
    char hex[3];
    for (unsigned char b : extras.FileId()) {
      std::snprintf(hex, sizeof hex, "%02x", b);
      id += hex;
    }
    date = extras.CreationDate();
  };
  CairoDevice device(options);
  FontSpec spec;
  spec.height = -20;
  const FontId font = device.RealizeFont(spec);
  device.StartPage();
  Ink(device, font, "Page 1");
  device.EndPage();
  ASSERT_TRUE(device.Close());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(date, "D:20261222100000Z");

  int status = -1;
  // Rewritten without compression and object streams, the document can be searched as plain text.
  const std::string qdf = tarvel::testing::RunCommand(
      "qpdf --qdf --object-streams=disable " + options.path + " -", &status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(qdf.find("<x:xmpmeta>hand-made</x:xmpmeta>"), std::string::npos);
  EXPECT_NE(qdf.find("/Metadata"), std::string::npos);
  EXPECT_NE(qdf.find("/S /GTS_PDFA1"), std::string::npos);
  EXPECT_NE(qdf.find("/Type /Catalog"), std::string::npos);
  ASSERT_EQ(id.size(), 32u);
  // The identifier has 16 bytes, hence 32 digits. Only the first of the trailer's two strings is
  // compared, because qpdf keeps that one when it rewrites a file and makes the second anew.
  EXPECT_NE(qdf.find("/ID [<" + id + ">"), std::string::npos) << qdf.substr(qdf.rfind("trailer"));
  const std::string check = tarvel::testing::RunCommand("qpdf --check " + options.path, &status);
  EXPECT_EQ(status, 0) << check;
}

}  // namespace

// cairo 1.16 crashes finishing a PDF that has named destinations once a write has failed;
// the device keeps the failure itself and reports it.
TEST_P(CairoPdfNavigation, AFullDiskIsAWriteErrorNotACrash) {
  // /dev/full opens normally and fails each write for lack of space, so the error comes while the
  // document is being written and not when it is opened.
  CairoOptions options = tarvel::testing::SmallPage(CairoSink::kPdf, "/dev/full");
  options.pdfWriter = GetParam();
  CairoDevice device(options);
  FontSpec spec;
  spec.height = -20;
  const FontId font = device.RealizeFont(spec);
  device.AddOutlineEntry(CairoDevice::kOutlineRoot, "PROGRAM Main", 2);
  for (int page = 1; page <= 3; ++page) {
    device.StartPage();
    Ink(device, font, std::string(2000, 'x'));
    if (page == 1) device.AddPageLink({30, 40, 330, 70}, 2);
    device.EndPage();
  }
  EXPECT_FALSE(device.Close());
  EXPECT_EQ(device.status(), Status::kWriteError);
}

// The lambda turns the parameter into the last part of the test name, which gtest allows to hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Writers, CairoPdfNavigation,
                         ::testing::Values(PdfWriter::kOwn, PdfWriter::kCairo),
                         [](const auto& info) {
                           return std::string(info.param == PdfWriter::kOwn ? "Own" : "Cairo");
                         });
