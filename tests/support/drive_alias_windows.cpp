#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cwctype>
#include <string>

#include "drive_alias.h"

namespace mcmerge::test {
namespace {

std::wstring environmentVariable(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  DWORD length = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length > value.size()) {
    value.resize(length);
    length = ::GetEnvironmentVariableW(name, value.data(), length);
  }
  value.resize(length);
  return value;
}

// Whether an entry made in `directory` shows under `alias`: proof that the two
// name one directory that rests on nothing the tool's own comparison uses. The
// probe goes away when its handle closes.
bool showsTheSameEntries(const std::filesystem::path& directory, const std::filesystem::path& alias) {
  const std::wstring name = L"drive-alias-probe." + std::to_wstring(::GetCurrentProcessId());
  const HANDLE probe = ::CreateFileW((directory / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  const bool shown = ::GetFileAttributesW((alias / name).c_str()) != INVALID_FILE_ATTRIBUTES;
  ::CloseHandle(probe);
  return shown;
}

}  // namespace

// Wine shows the whole Linux tree as drive Z:, and with it, a second time, the
// folder drive_c that is drive C:; it tells each program where that folder's
// prefix lies, through Z: (WINECONFIGDIR). Outside Wine a second drive letter
// needs subst, which changes the drives of every program in the user's
// session: no test should do that.
std::optional<std::filesystem::path> pathThroughAnotherDrive(const std::filesystem::path& directory,
                                                             std::string& whyNot) {
  std::wstring prefix = environmentVariable(L"WINECONFIGDIR");
  if (prefix.empty()) {
    whyNot = "outside Wine a second drive letter needs subst, which would change the drives of the whole session";
    return std::nullopt;
  }
  if (prefix.starts_with(L"\\??\\")) prefix.erase(0, 4);
  const std::wstring text = directory.wstring();
  if (text.size() < 2 || std::towupper(text[0]) != L'C' || text[1] != L':') {
    whyNot = "only a directory on drive C: has a second path under Wine, and this one is not";
    return std::nullopt;
  }
  const std::filesystem::path alias = prefix + L"\\drive_c" + text.substr(2);
  if (!showsTheSameEntries(directory, alias)) {
    whyNot = "Wine's prefix does not show drive C: as its folder drive_c";
    return std::nullopt;
  }
  return alias;
}

}  // namespace mcmerge::test
