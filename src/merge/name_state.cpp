#include "merge/name_state.h"

#include "fs/fs_error.h"
#include "fs/path_text.h"

namespace mcmerge {

NameState nameState(fs::InputFile& source, const std::filesystem::path& path) {
  switch (fs::entryKind(path, "exists")) {
    case fs::EntryKind::missing:
      return NameState::free;
    case fs::EntryKind::regularFile:
      break;
    default:
      return NameState::takenByOtherData;
  }
  fs::InputFile standing(path);
  if (standing.openError()) throw fs::FileSystemError("read", standing.openError(), {path});
  if (standing.statusWhenOpened().identity == source.statusWhenOpened().identity) {
    throw SameFileError("\"" + fs::narrow(source.path()) + "\" and \"" + fs::narrow(path) + "\" are the same file");
  }
  return fs::sameContent(source, standing) ? NameState::holdsSameData : NameState::takenByOtherData;
}

}  // namespace mcmerge
