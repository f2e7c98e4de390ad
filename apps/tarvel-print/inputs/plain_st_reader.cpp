// The reader of plain Structured Text sources.
#include "apps/tarvel-print/inputs/reader.h"
#include "apps/tarvel-print/inputs/st_blocks.h"
#include "platform/mbcs.h"

namespace tarvel::print {

namespace {

class PlainSt final : public SourceReader {
 public:
  int Bid(std::string_view) const override { return 1; }
  bool Read(const ReadInput& in, ReadResult* out, Utf8Characters* utf8,
            std::string*) const override {
    out->codePage = ChooseCodePage(in.encoding, in.fallback, in.byteOrderMark, in.bytes);
    out->lines = CountLines(in.bytes);
    if (out->codePage == kUtf8CodePage && utf8 != nullptr) utf8->Add(in.bytes);
    LookAt(in, in.bytes, out->codePage, out);
    if (in.bytes.empty()) {
      // Handed over as it is: the module finds nothing to read, and the job says why.
      out->elements.emplace_back();
      return true;
    }
    ReadStText(in.bytes, out->codePage, in.tabSize, out);
    return true;
  }
};

}  // namespace

const SourceReader& PlainStReader() {
  static const PlainSt reader;
  return reader;
}

}  // namespace tarvel::print
