// Archival PDF: what --pdf-a and --attach-sources add to the document that our own PDF
// writer makes, so that it is PDF/A-2b (or PDF/A-3b with the sources attached).
//
// - XMP metadata in the catalog (/Metadata, uncompressed) that says what the document
//   information says: dc:title = /Title, xmp:CreatorTool = /Creator, xmp:CreateDate =
//   /CreationDate, with pdfaid:part 2 (3 with attachments) and pdfaid:conformance B.
// - An output intent (/OutputIntents, GTS_PDFA1) with an sRGB ICC profile, as a package
//   supplies it (Debian icc-profiles-free: /usr/share/color/icc/sRGB.icc).
// - Each attached source as an embedded file (/Names /EmbeddedFiles and the catalog's /AF),
//   its bytes as they were read, MIME type, size, modification date, and "SHA-256 HASH" as
//   its description; its relation to the listing is /Source.
// The writer itself gives the file identifier (/ID), embeds every face, draws no
// transparency and marks its links printed.
#pragma once

#include <string>
#include <vector>

#include "platform/pdf_extras.h"

namespace tarvel::print {

/// Where the output intent's profile is read from.
constexpr const char* kSrgbProfilePath = "/usr/share/color/icc/sRGB.icc";

/// One source embedded in the document.
struct ArchivedSource {
  std::string name;          ///< its path as given or found, UTF-8: the name it is kept under
  const std::string* bytes;  ///< as read from disk (not owned)
  std::string sha256;        ///< of `bytes`
  std::string modDate;       ///< its modification time (FileModificationTime); empty: none
  bool isProtected = false;  ///< kept as application/octet-stream, else text/plain
};

/// What the archive adds.
struct ArchiveSettings {
  std::string title;    ///< as the document information has it (UTF-8)
  std::string creator;  ///< likewise
  std::string profile;  ///< the ICC profile's bytes (ReadOutputProfile)
  std::vector<ArchivedSource> sources;  ///< empty: PDF/A-2b; else PDF/A-3b with them
};

/// Reads an RGB ICC profile from `path` into `*profile`; false with `*error` when it is
/// missing, unreadable or no RGB display profile.
bool ReadOutputProfile(const std::string& path, std::string* profile, std::string* error);

/// The XMP packet for `settings`, created `createDate` (the information's "D:..." form).
std::string XmpPacket(const ArchiveSettings& settings, std::string_view createDate);

/// Adds everything above to the document being finished.
void AddArchiveParts(dev::PdfExtras& pdf, const ArchiveSettings& settings);

}  // namespace tarvel::print
