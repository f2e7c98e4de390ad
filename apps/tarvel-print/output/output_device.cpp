// The devices of tarvel-print: cairo for documents, the test device for records.
#include "apps/tarvel-print/output/output_device.h"

#include "platform/cairo_device.h"

namespace tarvel::print {

namespace {

class CairoOutput final : public OutputDevice {
 public:
  explicit CairoOutput(const dev::CairoOptions& options) : m_device(options) {}
  dev::Device* device() override { return &m_device; }
  bool Finish(std::string* error) override {
    if (m_device.Close()) return true;
    *error = dev::StatusText(m_device.status());
    return false;
  }
  dev::CairoDevice& cairo() { return m_device; }

 private:
  dev::CairoDevice m_device;
};

std::unique_ptr<OutputDevice> MakeCairo(const Options& o, bool countOnly, std::string* error) {
  dev::CairoOptions c;
  switch (o.outputKind) {
    case OutputKind::kPdf: c.sink = dev::CairoSink::kPdf; break;
    case OutputKind::kPng: c.sink = dev::CairoSink::kPng; break;
    case OutputKind::kSvg: c.sink = dev::CairoSink::kSvg; break;
  }
  // Counting measures only: an SVG device writes a file per page ended, and no page is.
  if (countOnly) c.sink = dev::CairoSink::kSvg;
  c.path = o.output;
  c.page = dev::PageSize::Millimetres(o.paperWidthMm, o.paperHeightMm);
  c.resolution = o.EffectiveDpi();
  c.rasterResolution = o.pngDpi;
  c.title = o.title.empty() ? o.output : o.title;
  c.creator = "tarvel-print";
  c.defaultFace = o.textFont.family;
  auto out = std::make_unique<CairoOutput>(c);
  if (out->cairo().status() != dev::Status::kOk) {
    *error = o.output + ": " + dev::StatusText(out->cairo().status());
    return nullptr;
  }
  return out;
}

}  // namespace

std::unique_ptr<OutputDevice> MakeTestOutput(const Options& o, std::string* error);

std::unique_ptr<OutputDevice> MakeOutputDevice(const Options& o, int pageWidth,
                                               int pageHeight, bool countOnly,
                                               std::string* error) {
  (void)pageWidth;
  (void)pageHeight;
  if (o.device == DeviceKind::kTest) return MakeTestOutput(o, error);
  return MakeCairo(o, countOnly, error);
}

}  // namespace tarvel::print
