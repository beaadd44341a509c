#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mcmerge::test {

/// The records of an RFC 4180 text read the plain way, to check the report's
/// CSV files by: fields parted by `separator`, a field in double quotes may
/// hold the separator, line breaks and doubled quotes, every record ends in
/// CR LF. Raises std::runtime_error on text that breaks those rules, such as
/// a bare LF, a quote inside an unquoted field or a last record without its
/// CR LF.
inline std::vector<std::vector<std::string>> csvRecords(std::string_view text, char separator) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '"') {
      for (++at;; ++at) {
        if (at >= text.size()) throw std::runtime_error("a quoted field is not closed");
        if (text[at] != '"') {
          field += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
          field += '"';
          ++at;
        } else {
          ++at;
          break;
        }
      }
    } else {
      while (at < text.size() && text[at] != separator && text[at] != '\r' && text[at] != '\n') {
        if (text[at] == '"') throw std::runtime_error("a quote inside an unquoted field");
        field += text[at++];
      }
    }
    record.push_back(std::move(field));
    field.clear();
    if (at < text.size() && text[at] == separator) {
      ++at;
      continue;
    }
    if (text.substr(at, 2) != "\r\n") throw std::runtime_error("a record does not end in CR LF");
    at += 2;
    records.push_back(std::move(record));
    record.clear();
  }
  return records;
}

}  // namespace mcmerge::test
