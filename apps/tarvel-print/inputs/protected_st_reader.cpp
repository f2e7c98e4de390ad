// The reader of protected Structured Text sources: deciphered in memory with the source's
// password, the plain text read as a plain source is, each element enciphered again under
// the same key.
#include "apps/tarvel-print/inputs/reader.h"
#include "apps/tarvel-print/inputs/st_blocks.h"
#include "platform/mbcs.h"
#include "source/crypt_file.h"

namespace tarvel::print {

namespace {

// Overwrites `text` before it is freed: the text of a protected source is as secret as its
// password.
void Wipe(char* text, size_t length) {
  volatile char* p = text;
  for (size_t i = 0; i < length; ++i) p[i] = 0;
}

// The whole source as one element, as the module would read the file itself.
void AsItIs(std::string_view bytes, ReadResult* out) {
  out->elements.clear();
  out->warnings.clear();
  out->elements.emplace_back();
  out->elements.back().moduleText = std::string(bytes);
}

class ProtectedSt final : public SourceReader {
 public:
  int Bid(std::string_view bytes) const override {
    // The first byte with bit 7 set marks a protected source.
    return !bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 0x80) != 0 ? 10 : 0;
  }
  bool Read(const ReadInput& in, ReadResult* out, Utf8Characters* utf8,
            std::string* error) const override {
    out->codePage = in.encoding != kEncodingAuto ? in.encoding : in.fallback;
    MX_CCryptFile cipher;
    char* plain = nullptr;
    const int length = cipher.UnprotectBuffer(in.bytes.data(), static_cast<UINT>(in.bytes.size()),
                                              &plain, in.password);
    if (plain == nullptr) {
      // Not with this password: the module is handed the source as it is and tells why it
      // cannot read it.
      AsItIs(in.bytes, out);
      return true;
    }
    std::string text(plain, static_cast<size_t>(length));
    Wipe(plain, static_cast<size_t>(length));
    delete[] plain;
    std::string_view rest(text);
    bool mark = false;
    while (rest.starts_with(kByteOrderMark)) {
      rest.remove_prefix(kByteOrderMark.size());
      mark = true;
    }
    if (!rest.empty() && (static_cast<unsigned char>(rest[0]) & 0x80) != 0) {
      // Protected a second time: the text is another protected image, whose listing would
      // be one line of noise.
      Wipe(text.data(), text.size());
      *error = "protected twice: unprotect it once with tarvel-protect";
      return false;
    }
    out->codePage = ChooseCodePage(in.encoding, in.fallback, mark, rest);
    out->lines = CountLines(rest);
    if (out->codePage == kUtf8CodePage && utf8 != nullptr) utf8->Add(rest);
    LookAt(in, rest, out->codePage, out);
    ReadStText(rest, out->codePage, in.tabSize, out);
    Wipe(text.data(), text.size());
    out->byteOrderMark = mark;
    // Each element goes to the module enciphered again under the source's own key.
    for (Element& e : out->elements) {
      char* again = nullptr;
      const int n = cipher.ProtectBuffer(e.moduleText.data(), static_cast<int>(e.moduleText.size()),
                                         &again, in.password);
      Wipe(e.moduleText.data(), e.moduleText.size());
      if (again == nullptr) {
        // Not under this key (a text read with no key at all): the source goes over as it
        // is, as one element, and the module reads it as it would.
        for (Element& other : out->elements) Wipe(other.moduleText.data(), other.moduleText.size());
        AsItIs(in.bytes, out);
        return true;
      }
      e.moduleText.assign(again, static_cast<size_t>(n));
      delete[] again;
    }
    return true;
  }
};

}  // namespace

const SourceReader& ProtectedStReader() {
  static const ProtectedSt reader;
  return reader;
}

}  // namespace tarvel::print
