/*
 * Builds the one message text for file-system failures and sorts error codes into the few answers
 * callers branch on. FileSystemError keeps the code and paths beside the text, so a handler need
 * not parse the message.
 */
#include "fs/fs_error.h"

#include "fs/path_text.h"

namespace mcmerge::fs {
namespace {

// A category of its own keeps this failure distinct from any system code that has the value 1.
class FileKindCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file kind"; }
  std::string message(int) const override { return "Not a regular file"; }
};

}  // namespace

std::error_code notARegularFile() {
  // Error codes compare categories by address, so there must be exactly one object.
  static const FileKindCategory category;
  return {1, category};
}

std::string fileSystemErrorText(const std::string& operation, const std::error_code& code,
                                const std::vector<std::filesystem::path>& paths) {
  // For two paths the text reads: rename: reason: "a", "b".
  std::string text = operation + ": " + code.message();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    text += i == 0 ? ": \"" : ", \"";
    text += narrow(paths[i]);
    text += '"';
  }
  return text;
}

// The base class is initialised first, so the text is built before the arguments are moved from.
FileSystemError::FileSystemError(std::string operation, std::error_code code,
                                 std::vector<std::filesystem::path> paths, Side side)
    : std::runtime_error(fileSystemErrorText(operation, code, paths)),
      operation_(std::move(operation)),
      code_(code),
      paths_(std::move(paths)),
      side_(side) {}

bool isInUseByAnotherProgram([[maybe_unused]] const std::error_code& code) {
#ifdef _WIN32
  // ERROR_SHARING_VIOLATION and ERROR_LOCK_VIOLATION.
  return code.category() == std::system_category() && (code.value() == 32 || code.value() == 33);
#else
  return false;
#endif
}

bool isNotFound(const std::error_code& code) {
  return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

}  // namespace mcmerge::fs
