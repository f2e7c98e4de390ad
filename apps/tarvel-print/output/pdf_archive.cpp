// The parts of an archival PDF: metadata, output intent, embedded sources.
#include "apps/tarvel-print/output/pdf_archive.h"

#include <algorithm>

#include "apps/tarvel-print/inputs/snapshot.h"

namespace tarvel::print {

namespace {

// Text as XML character data: markup characters escaped, control characters that XML
// cannot hold dropped.
std::string Xml(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The cast matters where char is signed: bytes of a UTF-8 sequence (0x80 and up) would be
    // negative there, fail the test against 0x20 below and be dropped.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (u >= 0x20 || c == '\t' || c == '\n') {
      out += c;
    }
  }
  return out;
}

// "D:YYYYMMDDHHmmSS" and a zone ("Z", "+01'00'") as XMP writes a date:
// "YYYY-MM-DDTHH:mm:SS" and "Z" or "+01:00".
std::string XmpDate(std::string_view pdf) {
  if (pdf.starts_with("D:")) pdf.remove_prefix(2);
  // With "D:" gone, fourteen digits must follow for the fixed offsets below to hold. Anything
  // shorter gives an empty string, on which XmpPacket leaves out xmp:CreateDate.
  if (pdf.size() < 14) return {};
  std::string out = std::string(pdf.substr(0, 4)) + "-" + std::string(pdf.substr(4, 2)) + "-" +
                    std::string(pdf.substr(6, 2)) + "T" + std::string(pdf.substr(8, 2)) + ":" +
                    std::string(pdf.substr(10, 2)) + ":" + std::string(pdf.substr(12, 2));
  const std::string_view zone = pdf.substr(14);
  if (zone.empty() || zone[0] == 'Z') return out + "Z";
  if ((zone[0] == '+' || zone[0] == '-') && zone.size() >= 3) {
    out += std::string(zone.substr(0, 3)) + ":";
    // Position 3 holds the apostrophe, so the minutes start at 4: "D:20240305142530+05'30'" gives
    // "2024-03-05T14:25:30+05:30", and a bare "+05" gives "+05:00".
    out += zone.size() >= 6 ? std::string(zone.substr(4, 2)) : "00";
    return out;
  }
  return out + "Z";
}

std::string Ref(int object) { return std::to_string(object) + " 0 R"; }

// A name that the document's readers show as it is: the bytes of ASCII, others as '_'.
std::string AsciiName(std::string_view name) {
  std::string out;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Works by byte, not by character: a two-byte "é" becomes "__". The true name goes into /UF
    // beside it.
    out += u >= 0x20 && u < 0x7F ? c : '_';
  }
  return out;
}

}  // namespace

// The size test must stay first, since compare throws when its start lies past the end of the
// string. A file that is read but rejected leaves its bytes in `*profile`, so callers must go by
// the result.
bool ReadOutputProfile(const std::string& path, std::string* profile, std::string* error) {
  std::string why;
  if (!ReadSourceOnce(path, profile, &why)) {
    *error = "the colour profile " + path + " for --pdf-a cannot be read (" + why +
             "): install the package icc-profiles-free";
    return false;
  }
  // The header: the profile's class at 12 ("mntr", a display) and colour space at 16.
  if (profile->size() < 128 || profile->compare(36, 4, "acsp") != 0 ||
      profile->compare(16, 4, "RGB ") != 0) {
    *error = "the colour profile " + path + " is no RGB ICC profile";
    return false;
  }
  return true;
}

std::string XmpPacket(const ArchiveSettings& s, std::string_view createDate) {
  std::string x;
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "  <rdf:Description rdf:about=\"\"\n";
  x += "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
  x += "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n";
  x += "    xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
  x += "   <dc:format>application/pdf</dc:format>\n";
  if (!s.title.empty()) {
    x += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + Xml(s.title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  }
  if (!s.creator.empty()) x += "   <xmp:CreatorTool>" + Xml(s.creator) + "</xmp:CreatorTool>\n";
  const std::string date = XmpDate(createDate);
  if (!date.empty()) x += "   <xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
  // Must follow the same test as AddArchiveParts, which embeds files exactly when there are
  // sources; otherwise the part claimed and the contents would disagree.
  x += "   <pdfaid:part>" + std::string(s.sources.empty() ? "2" : "3") + "</pdfaid:part>\n";
  x += "   <pdfaid:conformance>B</pdfaid:conformance>\n";
  x += "  </rdf:Description>\n";
  x += " </rdf:RDF>\n";
  x += "</x:xmpmeta>\n";
  // Room to edit the packet in place, as XMP packets keep.
  x += std::string(20, ' ') + "\n";
  x += "<?xpacket end=\"w\"?>";
  return x;
}

// Each object number is taken with NewObject before the object that refers to it is written, so
// the order runs from the inside out: profile before intent, stream before file specification,
// specifications before the name tree. The `bytes` pointers of the sources must be valid until
// this returns.
void AddArchiveParts(dev::PdfExtras& pdf, const ArchiveSettings& s) {
  const int metadata = pdf.NewObject();
  pdf.AddStream(metadata, "<</Type/Metadata/Subtype/XML>>",
                XmpPacket(s, pdf.CreationDate()), false);
  pdf.SetCatalogEntry("/Metadata", Ref(metadata));

  const int profile = pdf.NewObject();
  // /N is the number of colour components: 3 fits because ReadOutputProfile takes RGB profiles
  // only.
  pdf.AddStream(profile, "<</N 3>>", s.profile, true);
  const int intent = pdf.NewObject();
  pdf.AddObject(intent, "<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier" +
                            dev::PdfLiteralString("sRGB IEC61966-2.1") + "/RegistryName" +
                            dev::PdfLiteralString("http://www.color.org") + "/Info" +
                            dev::PdfLiteralString("sRGB IEC61966-2.1") +
                            "/DestOutputProfile " + Ref(profile) + ">>");
  pdf.SetCatalogEntry("/OutputIntents", "[" + Ref(intent) + "]");

  if (s.sources.empty()) return;
  // Each name once: a source printed twice is kept twice, the second name numbered.
  std::vector<std::pair<std::string, int>> names;  // name tree: key, its /Filespec object
  std::string af = "[";
  for (const ArchivedSource& source : s.sources) {
    std::string name = source.name;
    // The number is put after source.name, not after the last attempt, so three sources "a.c"
    // become "a.c", "a.c (2)" and "a.c (3)". A source really named "a.c (2)" that came earlier is
    // stepped over too.
    for (int n = 2; std::any_of(names.begin(), names.end(),
                                [&](const auto& e) { return e.first == name; });
         ++n) {
      name = source.name + " (" + std::to_string(n) + ")";
    }
    const int stream = pdf.NewObject();
    std::string dictionary = "<</Type/EmbeddedFile/Subtype/";
    // "#2F" is how a PDF name object writes a slash, which would otherwise start a new name.
    dictionary += source.isProtected ? "application#2Foctet-stream" : "text#2Fplain";
    // The size is that of the source as read, not of the stream as stored.
    dictionary += "/Params<</Size " + std::to_string(source.bytes->size());
    if (!source.modDate.empty()) dictionary += "/ModDate" + dev::PdfLiteralString(source.modDate);
    dictionary += ">>>>";
    pdf.AddStream(stream, dictionary, *source.bytes, true);
    const int spec = pdf.NewObject();
    // /F is the plain ASCII fallback and /UF the full name; both entries of /EF point to the same
    // stream, so a reader finds the file by either.
    pdf.AddObject(spec, "<</Type/Filespec/F" + dev::PdfLiteralString(AsciiName(name)) + "/UF" +
                            dev::PdfTextString(name) + "/Desc" +
                            dev::PdfTextString("SHA-256 " + source.sha256) +
                            "/AFRelationship/Source/EF<</F " + Ref(stream) + "/UF " +
                            Ref(stream) + ">>>>");
    names.emplace_back(name, spec);
    // /AF keeps the order of the sources, while `names` is sorted below. A length above 1 means
    // that something already follows the "[".
    af += (af.size() > 1 ? " " : "") + Ref(spec);
  }
  af += "]";
  // A name tree's keys in the order of their bytes.
  std::sort(names.begin(), names.end());
  std::string tree = "<</Names[";
  // Names are unique by now, so the sort went by name alone and the object number never decided.
  for (const auto& [name, spec] : names) tree += dev::PdfLiteralString(name) + Ref(spec) + "\n";
  tree += "]>>";
  const int files = pdf.NewObject();
  pdf.AddObject(files, tree);
  pdf.SetNamesEntry("/EmbeddedFiles", Ref(files));
  pdf.SetCatalogEntry("/AF", af);
}

}  // namespace tarvel::print
