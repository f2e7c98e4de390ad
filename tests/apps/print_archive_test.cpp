// tarvel-print --pdf-a and --attach-sources read back with qpdf: the XMP metadata in step
// with the document information, its part and conformance, the output intent and its
// profile, the file identifier, printed links, embedded faces and no transparency; the
// attached sources equal the files byte for byte, each with its hash; qpdf --check clean.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/protect_text.h"
#include "apps/run_print.h"
#include "support/json.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::Json;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::TempDir;

// The standard output of `command` run by the shell (fixed commands on the test's files),
// and its exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
  // If popen fails, the read loop is skipped, the output stays empty and the status becomes -1.
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Appending by count rather than as a C string keeps NUL bytes, which matters when the output is
  // an attachment compared byte for byte.
  for (size_t n; p != nullptr && (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
    out.append(buffer, n);
  // A command that was killed by a signal has no exit status and is reported as -1, just like one
  // that never started, so a check for 0 fails in both cases.
  const int s = p != nullptr ? pclose(p) : -1;
  if (status != nullptr) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// Decodes base64, the form in which qpdf puts stream data inline in its JSON. Each digit adds six
// bits, and a byte is taken as soon as eight are waiting. "QUI=" gives digits 16, 20 and 8: after
// the second, 12 bits are held and the top 8 are 65, 'A'; after the third, 10 are held and give
// 66, 'B'. The two bits left over are padding and are dropped.
std::string Base64(const std::string& in) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0, value = 0;
  for (char c : in) {
    const size_t d = kDigits.find(c);
    if (d == std::string::npos) continue;  // '=' and line ends
    // Used bits are never cleared: they move up and out, and the mask below picks just the byte
    // wanted.
    value = value << 6 | static_cast<int>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// qpdf's strings: "u:TEXT" (text) or "b:HEX" (bytes).
std::string Text(const Json& j) {
  const std::string& s = j.string;
  if (s.starts_with("u:")) return s.substr(2);
  std::string out;
  // Starts behind the "b:" and takes two hex digits per byte, so "b:4142" gives "AB". An empty
  // string gives an empty result.
  for (size_t i = 2; i + 1 < s.size(); i += 2) {
    out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  }
  return out;
}

// A PDF as qpdf --json reads it: its objects by reference ("12 0 R"), streams decoded.
struct Pdf {
  Json all;
  explicit Pdf(const std::string& path) {
    const std::string json =
        Shell("qpdf --json --json-key=qpdf --json-stream-data=inline '" + path + "'");
    std::string error;
    // Not an ASSERT, since those return from the function and cannot be used in a constructor.
    // After a failure the object still exists, and the checks that follow run on whatever was
    // parsed.
    EXPECT_TRUE(tarvel::testing::ParseJson(json, &all, &error)) << error;
  }
  // The "qpdf" key holds an array of two: a header first, then the map of objects, which also has
  // the trailer.
  const Json& objects() const { return all["qpdf"][1]; }
  const Json& trailer() const { return objects()["trailer"]["value"]; }
  // The value of `ref`, or `j` itself when it is no reference.
  const Json& At(const Json& j) const {
    // Follows one reference, not a chain, and just those of generation 0.
    if (j.kind == Json::Kind::kString && j.string.ends_with(" 0 R")) {
      const Json& o = objects()["obj:" + j.string];
      // A stream comes back whole, so callers reach its "dict" and its "data"; Each hands over the
      // dictionary alone.
      return o["value"].IsNull() ? o["stream"] : o["value"];
    }
    return j;
  }
  const Json& Catalog() const { return At(trailer()["/Root"]); }
  const Json& Info() const { return At(trailer()["/Info"]); }
  // Every object, values and stream dictionaries.
  void Each(const std::function<void(const Json&)>& f) const {
    for (const auto& [key, o] : objects().object) {
      // Skips the trailer, which sits in the same map under its own key.
      if (!key.starts_with("obj:")) continue;
      f(o["value"].IsNull() ? o["stream"]["dict"] : o["value"]);
    }
  }
};

// The text between <tag> (attributes and all) and its end tag in `xml`, or "<none>".
std::string Element(const std::string& xml, const std::string& tag) {
  // The tag must match in full, attributes included, and the first match counts.
  const size_t start = xml.find("<" + tag + ">");
  if (start == std::string::npos) return "<none>";
  // The 2 stands for the angle brackets around the tag.
  const size_t from = start + tag.size() + 2;
  // The end tag carries no attributes, so the name is cut at the first blank: `rdf:li
  // xml:lang="x-default"` is closed by `</rdf:li>`. Without a blank, find gives npos and substr
  // keeps the whole tag.
  return xml.substr(from, xml.find("</" + tag.substr(0, tag.find(' ')) + ">", from) - from);
}

// The XMP metadata, checked against the document information.
void ExpectArchival(const Pdf& pdf, const std::string& part, const std::string& title) {
  const Json& metadata = pdf.At(pdf.Catalog()["/Metadata"]);
  EXPECT_EQ(metadata["dict"]["/Type"].string, "/Metadata");
  EXPECT_EQ(metadata["dict"]["/Subtype"].string, "/XML");
  EXPECT_TRUE(metadata["dict"]["/Filter"].IsNull()) << "metadata stays readable";
  const std::string xmp = Base64(metadata["data"].string);
  EXPECT_TRUE(xmp.starts_with("<?xpacket begin=\"\xEF\xBB\xBF\"")) << xmp;
  EXPECT_EQ(Element(xmp, "pdfaid:part"), part);
  EXPECT_EQ(Element(xmp, "pdfaid:conformance"), "B");
  const Json& info = pdf.Info();
  EXPECT_EQ(Text(info["/Title"]), title);
  // The expected text is fixed, so this function fits only documents printed with kTitle, whatever
  // `title` says.
  EXPECT_EQ(Element(xmp, "rdf:li xml:lang=\"x-default\""),
            "Plant &lt;A&amp;B&gt; F\xC3\xB6rder")  // the title, as XML writes it
      << xmp;
  EXPECT_EQ(Element(xmp, "xmp:CreatorTool"), Text(info["/Creator"]));
  // D:20251223000000Z, as 2025-12-23T00:00:00Z
  EXPECT_EQ(Text(info["/CreationDate"]), "D:20251223000000Z");
  EXPECT_EQ(Element(xmp, "xmp:CreateDate"), "2025-12-23T00:00:00Z");

  // Read without At, so the array must stand directly in the catalog; its one entry may be a
  // reference.
  const Json& intents = pdf.Catalog()["/OutputIntents"];
  ASSERT_EQ(intents.array.size(), 1u);
  const Json& intent = pdf.At(intents[0]);
  EXPECT_EQ(intent["/S"].string, "/GTS_PDFA1");
  const Json& profile = pdf.At(intent["/DestOutputProfile"]);
  // Three colour components, as an RGB profile has.
  EXPECT_EQ(profile["dict"]["/N"].number, 3);
  // The profile must be installed at this path on the machine that runs the test.
  EXPECT_EQ(Base64(profile["data"].string), ReadFileBytes("/usr/share/color/icc/sRGB.icc"));

  const Json& id = pdf.trailer()["/ID"];
  ASSERT_EQ(id.array.size(), 2u);
  // Counted after decoding: 16 raw bytes, not their 32 hex digits.
  EXPECT_EQ(Text(id[0]).size(), 16u);
  EXPECT_EQ(id[0].string, id[1].string);

  int annotations = 0, fonts = 0;
  pdf.Each([&](const Json& o) {
    EXPECT_TRUE(o["/SMask"].IsNull() && o["/Group"].IsNull() && o["/CA"].IsNull() &&
                o["/ca"].IsNull())
        << "transparency";
    if (o["/Type"].string == "/Annot") {
      ++annotations;
      // 4 is the Print flag on its own, so an annotation that also had Hidden or NoView set would
      // fail too.
      EXPECT_EQ(o["/F"].number, 4) << "an annotation not printed";
    }
    if (o["/Type"].string == "/FontDescriptor") {
      ++fonts;
      EXPECT_FALSE(o["/FontFile2"].IsNull() && o["/FontFile3"].IsNull()) << "a face not embedded";
    }
  });
  // Guards against a pass on nothing: without annotations or font descriptors the checks in the
  // loop would never run.
  EXPECT_GT(annotations, 0) << "the contents' links";
  EXPECT_GT(fonts, 0);
}

void ExpectClean(const std::string& pdf) {
  int status = -1;
  // Standard error is merged in so that a failure shows qpdf's complaints; its warnings also make
  // the exit status other than 0.
  const std::string check = Shell("qpdf --check '" + pdf + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

// Pins the creation date: 1766448000 seconds after 1970 is 2025-12-23 00:00:00 UTC, the date
// ExpectArchival looks for.
const std::vector<std::string> kEnv = {"SOURCE_DATE_EPOCH=1766448000"};
// Given in the code page of the sources (windows-1252), shown in UTF-8.
const char* kTitle = "Plant <A&B> F\xF6rder";
const char* kShownTitle = "Plant <A&B> F\xC3\xB6rder";

// The folder that both archival tests print. `dir` must stay the first member: `password` is
// initialised by writing into it, and it is destroyed last.
struct Sources {
  TempDir dir;
  // In the order in which the attachments are expected, since the test pairs them by index.
  std::vector<std::string> files = {"proj/a.st", "proj/marked.st", "proj/sub/keyed.st"};
  // Kept outside proj, so the password file is not among the sources printed.
  std::string password = dir.Write("pw", "s3cret\n");
  Sources() {
    std::filesystem::create_directories(dir.File("proj/sub"));
    dir.Write(files[0], "PROGRAM A\nx := 1;\nEND_PROGRAM\n");
    // The byte-order mark and CRLF line ends would be lost if the attachment were made from
    // converted text instead of the file's bytes.
    dir.Write(files[1], "\xEF\xBB\xBFPROGRAM M\r\ny := 'caf\xC3\xA9';\r\nEND_PROGRAM\r\n");
    dir.Write(files[2],
              tarvel::testing::ProtectedText(
                  "FUNCTION_BLOCK K\nVAR x : INT; END_VAR\nEND_FUNCTION_BLOCK\n", "s3cret"));
  }
  // Prints the folder with `option` into `out`, checks the archival parts with `part`.
  std::unique_ptr<Pdf> Print(const char* option, const std::string& out, const char* part) {
    // The folder is given relative to dir.path(), which is why attachments are named "proj/a.st";
    // `out` is a full path because qpdf is run from elsewhere.
    const auto r = RunPrint(
        {option, "--contents", "--title", kTitle, "--password-file", password, "-o", out, "proj"},
        "", kEnv, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    ExpectClean(out);
    // On the heap, so the references tests take into the parsed tree hold as long as they keep the
    // pointer.
    auto pdf = std::make_unique<Pdf>(out);
    ExpectArchival(*pdf, part, kShownTitle);
    return pdf;
  }
};

TEST(AppsPrintArchive, PdfAHoldsMetadataInStepWithTheInformationAndAnOutputIntent) {
  Sources s;
  const auto a = s.Print("--pdf-a", s.dir.File("a.pdf"), "2");
  const Pdf& pdf = *a;
  // Part 2 does not admit arbitrary attached files, so neither the associated files nor the name
  // tree may list one.
  EXPECT_TRUE(pdf.Catalog()["/AF"].IsNull());
  EXPECT_TRUE(pdf.Catalog()["/Names"]["/EmbeddedFiles"].IsNull());
}

TEST(AppsPrintArchive, AttachedSourcesAreTheFilesByteForByteWithTheirHashes) {
  Sources s;
  const std::string out = s.dir.File("b.pdf");
  const auto b = s.Print("--attach-sources", out, "3");
  const Pdf& pdf = *b;
  const Json& af = pdf.Catalog()["/AF"];
  // Fatal, because the loop indexes `af` by the position in `files`.
  ASSERT_EQ(af.array.size(), s.files.size());
  const std::string listed = Shell("qpdf --list-attachments '" + out + "'");
  for (size_t i = 0; i < s.files.size(); ++i) {
    const std::string& f = s.files[i];
    SCOPED_TRACE(f);
    EXPECT_NE(listed.find(f + " -> "), std::string::npos) << listed;
    const std::string shown = Shell("qpdf --show-attachment='" + f + "' '" + out + "'");
    EXPECT_EQ(shown, ReadFileBytes(s.dir.File(f)));
    const Json& spec = pdf.At(af[i]);
    EXPECT_EQ(Text(spec["/UF"]), f);
    EXPECT_EQ(spec["/AFRelationship"].string, "/Source");
    const std::string sum = Shell("cd '" + s.dir.path() + "' && sha256sum '" + f + "'");
    // sha256sum prints 64 hex digits before the file name.
    EXPECT_EQ(Text(spec["/Desc"]), "SHA-256 " + sum.substr(0, 64));
    // The protected source is no readable text, hence its different media type below.
    const Json& stream = pdf.At(spec["/EF"]["/F"]);
    EXPECT_EQ(stream["dict"]["/Subtype"].string,
              f.ends_with("keyed.st") ? "/application/octet-stream" : "/text/plain");
    EXPECT_EQ(stream["dict"]["/Params"]["/Size"].number, static_cast<double>(shown.size()));
  }
}

TEST(AppsPrintArchive, RefusedWhereNoArchivalPdfCanBeMade) {
  TempDir dir;
  const std::string src = dir.Write("a.st", "PROGRAM A\nEND_PROGRAM\n");
  struct Row {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"--pdf-a", "-o", dir.File("a.png")}, "--pdf-a makes a PDF"},
      {{"--attach-sources", "--count"}, "--attach-sources makes a PDF"},
      {{"--pdf-a", "--device", "test"}, "--pdf-a makes a PDF"},
      {{"--pdf-a", "--pdf-writer", "cairo", "-o", dir.File("a.pdf")}, "needs our own PDF writer"},
  };
  // Status 2 goes with arguments that contradict each other: an output that is no PDF, a mere
  // count, a test device, or another writer.
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    args.push_back(src);
    const auto r = RunPrint(args);
    EXPECT_EQ(r.status, 2) << row.message;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
  // The last row names this file, so its refusal has to leave no output behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.pdf")));
}

}  // namespace
