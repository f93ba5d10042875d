/*
 * Builds the JSON text for one image, writing the keys and punctuation as literals and leaving the
 * values to nlohmann-json. OracleInfoJson gets tables from the detail-row functions, OracleRows
 * and OracleCells turn them into arrays of UTF-8 strings, and OracleDump makes each array text. No
 * state is kept between calls, so equal arguments can be compared against another writer at will.
 */
#pragma once
// The info command's JSON as it was first written: each piece built as an nlohmann-json
// tree and dumped. The streaming writer must give the very same bytes.

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "DetailRows.h"
#include "DskImage.h"

namespace clitest {

// Each byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
inline std::string OracleLatin1ToUtf8(const std::string& Text) {
  std::string out;
  for (const char c : Text) {
    // Plain char may be signed; without the cast a high byte would be negative and pass the test
    // for ASCII.
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// An indent of -1 keeps the output on one line, and false leaves non-ASCII characters unescaped.
// Invalid UTF-8 is replaced instead of throwing, which matters for File and Error, as they are not
// converted from Latin-1.
inline std::string OracleDump(const nlohmann::ordered_json& Value) {
  return Value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

inline nlohmann::ordered_json OracleCells(const std::vector<std::string>& Cells) {
  nlohmann::ordered_json cells = nlohmann::ordered_json::array();
  for (const std::string& cell : Cells) cells.push_back(OracleLatin1ToUtf8(cell));
  return cells;
}

inline nlohmann::ordered_json OracleRows(const quilvane::TDetailTable& Table) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const quilvane::TDetailRow& row : Table.Rows) rows.push_back(OracleCells(row.Cells));
  return rows;
}

// A null Image means the load failed: Error is written then, with empty lists and a null
// specification. With an image, Error is ignored.
inline std::string OracleInfoJson(const std::string& File, quilvane::TDSKImage* Image, const std::string& Error) {
  using namespace quilvane;
  std::ostringstream out;
  out << "{\"file\":" << OracleDump(File) << ",\"loaded\":" << (Image ? "true" : "false");
  if (!Image) {
    out << ",\"error\":" << OracleDump(Error) << R"(,"image":[],"specification":null,"messages":[],"sides":[]})";
    return out.str();
  }
  TDSKImage& image = *Image;
  out << ",\"image\":" << OracleDump(OracleRows(ImageDetailRows(image))) << ",\"specification\":"
      << (HasSpecificationNode(image) ? OracleDump(OracleRows(SpecificationDetailRows(image.Disk().Specification())))
                                      : "null")
      << ",\"messages\":[";
  for (size_t i = 0; i < image.Messages.size(); ++i)
    out << (i ? "," : "") << OracleDump(OracleLatin1ToUtf8(image.Messages[i]));
  out << "],\"sides\":[";
  for (size_t s = 0; s < image.Disk().Side.size(); ++s) {
    const TDSKSide& side = *image.Disk().Side[s];
    out << (s ? ",[" : "[");
    for (size_t t = 0; t < side.Track.size(); ++t) {
      const TDSKTrack& track = *side.Track[t];
      out << (t ? ",{\"row\":" : "{\"row\":") << OracleDump(OracleCells(TrackListRow(track, JsonRowStyle).Cells))
          << ",\"sectors\":[";
      for (size_t k = 0; k < track.Sector.size(); ++k)
        out << (k ? "," : "") << OracleDump(OracleCells(SectorListRow(*track.Sector[k]).Cells));
      out << "]}";
    }
    out << ']';
  }
  out << "]}";
  return out.str();
}

}  // namespace clitest
