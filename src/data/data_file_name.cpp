/*
 * Checks data file names and converts between such a name and its numbers. parse cuts a name at
 * fixed positions once isDataFileName has accepted its shape, while the public constructor
 * composes the text from the numbers. Both end in the private constructor, which stores numbers
 * and text without comparing them, so its callers must pass a matching pair.
 */
#include "data/data_file_name.h"

#include <cstdio>
#include <utility>

#include "fs/path_text.h"

namespace mcmerge {
namespace {

constexpr std::string_view extension = ".mc";
constexpr std::size_t dataFileNameLength = 11;  // K_RRRPPP.mc

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t decimalValue(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

// A run or package number as a name writes it: three digits at least.
std::string threeDigitsAtLeast(std::uint64_t number) {
  // A 64-bit number has at most 20 digits, so it fits with its ending NUL.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%03llu", static_cast<unsigned long long>(number));
  return digits;
}

}  // namespace

bool isDataFileName(std::string_view name) {
  if (name.size() != dataFileNameLength) return false;
  if (!isAsciiDigit(name[0]) || name[1] != '_') return false;
  for (std::size_t i = 2; i < 8; ++i) {
    if (!isAsciiDigit(name[i])) return false;
  }
  return name.substr(8) == extension;
}

std::optional<DataFileName> DataFileName::parse(std::string_view name) {
  if (!isDataFileName(name)) return std::nullopt;
  // "3_045012.mc" gives kiln 3, run 45 and package 12; the leading zeros survive only in the text.
  return DataFileName({decimalValue(name.substr(0, 1)), decimalValue(name.substr(2, 3))},
                      decimalValue(name.substr(5, 3)), std::string(name));
}

// Numbers are not limited here: run 1000 with kiln 3 and package 12 gives "3_1000012.mc", twelve
// characters long, which parse refuses.
DataFileName::DataFileName(KilnRunId kilnRun, std::uint64_t package)
    : DataFileName(kilnRun, package,
                   std::to_string(kilnRun.kiln) + "_" + threeDigitsAtLeast(kilnRun.run) + threeDigitsAtLeast(package) +
                       std::string(extension)) {}

DataFileName::DataFileName(KilnRunId kilnRun, std::uint64_t package, std::string text)
    : kilnRun_(kilnRun), package_(package), text_(std::move(text)) {}

std::string DataFileName::packageDigits() const { return threeDigitsAtLeast(package_); }

std::string DataFileName::describe() const {
  return "kiln=" + std::to_string(kilnRun_.kiln) + ", run=" + std::to_string(kilnRun_.run) +
         ", pkg=" + std::to_string(package_);
}

std::filesystem::path operator/(const std::filesystem::path& directory, const DataFileName& name) {
  return directory / fs::fromNarrow(name.text());
}

}  // namespace mcmerge
