// A token gathered in pieces with a small kept limit, so that long numbers are
// shortened, must convert exactly as strtof converts the whole token.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/board_value_token.h"
#include "reference_board_reader.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t keptLimit = data[0] % 48;  // the token raises anything below its minimum
  const std::size_t pieceSize = data[1] % 16 + 1;
  const std::string token(reinterpret_cast<const char*>(data + 2), size - 2);

  mcmerge::BoardValueToken gathered(keptLimit);
  for (std::size_t at = 0; at < token.size(); at += pieceSize)
    gathered.append(std::string_view(token).substr(at, pieceSize));
  float value = 0.0f;
  const bool converted = gathered.convert(value);

  const mcmerge::test::Conversion expected = mcmerge::test::referenceConversion(token);
  check(converted == expected.converted);
  if (converted) check(mcmerge::test::sameFloat(value, expected.value));
  check(gathered.isBlank() == (token.find_first_not_of(" \t\n\v\f\r") == std::string::npos));
  return 0;
}
