#include "cli/terminal_character_set.h"

#include <algorithm>
#include <cctype>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the standard library's headers may have defined it
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#endif

namespace mcmerge {
namespace {

#ifndef _WIN32
// The locale the environment names for characters, as the C library picks it.
std::string_view environmentLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* const value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}
#endif

}  // namespace

bool isUtf8CodesetName(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset)
    if (c != '-' && c != '_') letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return letters == "utf8";
}

CharacterSet terminalCharacterSet() {
#ifdef _WIN32
  // The program switches its console to UTF-8 while it runs; a console that
  // refused keeps its own code page. Without a console (output to a file or
  // a pipe) the output stays UTF-8, as it always was.
  const UINT codePage = ::GetConsoleOutputCP();
  return codePage == 0 || codePage == CP_UTF8 ? CharacterSet::utf8 : CharacterSet::ascii;
#else
  // A program starts in the "C" locale whatever its environment says; the
  // environment's is taken only long enough to read its character set, so
  // that nothing else in the program reads text by another locale.
  const char* const current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  // A locale the system lacks, such as "de_DE.UTF-8" where it was never
  // generated, still tells the terminal's character set by its name.
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    const std::string_view name = environmentLocaleName();
    const std::size_t dot = name.find('.');
    const bool utf8 = dot != std::string_view::npos && isUtf8CodesetName(name.substr(dot + 1, name.find('@') - dot - 1));
    return utf8 ? CharacterSet::utf8 : CharacterSet::ascii;
  }
  const bool utf8 = isUtf8CodesetName(::nl_langinfo(CODESET));
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8 ? CharacterSet::utf8 : CharacterSet::ascii;
#endif
}

}  // namespace mcmerge
