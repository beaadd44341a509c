#pragma once

#include <string_view>

#include "report/character_set.h"

namespace mcmerge {

/// What the terminal reading standard output can show, from the locale the
/// program was started in (LC_ALL, LC_CTYPE, LANG) on POSIX systems, and from
/// the console's output code page on Windows. Reads the locale without
/// changing the program's: call it before any other thread starts.
CharacterSet terminalCharacterSet();

/// Whether a locale's character set, as nl_langinfo(CODESET) names it
/// ("UTF-8", "utf8", "ANSI_X3.4-1968", ...), is UTF-8. Apart for tests.
bool isUtf8CodesetName(std::string_view codeset);

}  // namespace mcmerge
