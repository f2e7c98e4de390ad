// The reader of plain Structured Text sources.
#include "apps/tarvel-print/inputs/pou_identity.h"
#include "apps/tarvel-print/inputs/pou_text.h"
#include "apps/tarvel-print/inputs/reader.h"
#include "platform/mbcs.h"

namespace tarvel::print {

namespace {

class PlainSt final : public SourceReader {
 public:
  int Bid(std::string_view) const override { return 1; }
  bool Read(const ReadInput& in, ReadResult* out, Utf8Characters* utf8,
            std::string*) const override {
    out->codePage = ChooseCodePage(in.encoding, in.fallback, in.byteOrderMark, in.bytes);
    if (out->codePage == kUtf8CodePage && utf8 != nullptr) utf8->Add(in.bytes);
    LookAt(in, in.bytes, out->codePage, out);
    if (!in.bytes.empty()) {
      if (std::optional<std::string> why = WhyListingIsEmpty(in.bytes)) {
        out->warnings.push_back(std::move(*why));
      }
    }
    Element e;
    if (std::optional<std::string> header = FindPouHeader(in.bytes)) {
      e.caption = ToUtf8(ParsePouHeader(*header).Text(), out->codePage);
    }
    e.moduleText = std::string(in.bytes);
    out->elements.push_back(std::move(e));
    return true;
  }
};

}  // namespace

const SourceReader& PlainStReader() {
  static const PlainSt reader;
  return reader;
}

}  // namespace tarvel::print
