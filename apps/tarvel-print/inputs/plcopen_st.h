// The ST generator of PLCopen projects, over the parsed document (plcopen_xml.cpp reads and
// checks it). Used by ReadProject; its tests reach it through ReadProject too.
#pragma once

#include <cstdint>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "apps/tarvel-print/inputs/plcopen_project.h"

namespace tarvel::print::plcopen {

/// Line numbers of byte offsets in a text.
class LineTable {
 public:
  explicit LineTable(std::string_view text);
  /// The line, from 1, that holds byte `offset`.
  int LineOf(size_t offset) const;

 private:
  std::vector<uint32_t> m_starts;  // offset of each line's first byte
};

/// Fills `*project` (but its version) from the document element `root` of a checked
/// document parsed from `text` (perhaps in place), whose lines `lines` numbered before.
void GenerateProject(pugi::xml_node root, std::string_view text, const LineTable& lines,
                     Project* project);

}  // namespace tarvel::print::plcopen
