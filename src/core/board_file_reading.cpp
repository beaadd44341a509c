#include "core/board_file_reading.h"

#include <array>
#include <string_view>

namespace mcmerge {

BoardFileReading readBoardFile(fs::InputFile& file, const std::function<void(float)>& accept) {
  BoardValueReader reader(accept);
  std::array<char, 1 << 16> buffer;
  for (;;) {
    std::error_code error;
    const std::size_t count = file.read(buffer.data(), buffer.size(), error);
    if (error) return {{ReadEnd::complete, reader.valuesAccepted()}, error};
    if (count == 0) break;
    // A value that cannot be read ends the file; what follows it is not read.
    if (!reader.feed(std::string_view(buffer.data(), count))) break;
  }
  return {reader.finish(), {}};
}

}  // namespace mcmerge
