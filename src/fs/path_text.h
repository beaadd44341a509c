#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mcmerge::fs {

/// The path as the 8-bit text the operator sees and the tool compares. On POSIX
/// systems this is the native byte string; on Windows it is UTF-8, and a name
/// that UTF-8 cannot carry raises std::system_error.
std::string narrow(const std::filesystem::path& path);

/// The inverse of `narrow`.
std::filesystem::path fromNarrow(const std::string& text);

/// The length of the well-formed UTF-8 sequence that starts `text`, or 0 when
/// its first byte starts none (an overlong form, a surrogate, a code point past
/// U+10FFFF, a sequence cut off, or a byte below 0x80, which is no sequence).
std::size_t utf8SequenceLength(std::string_view text);

/// Whether `printable` escapes a tab too, or keeps it: some of the tool's own
/// lines are laid out with tabs, and a tab can neither end a line nor drive a
/// terminal.
enum class Tabs { escaped, kept };

/// `text` fit to be shown in a log, a table or a page: every byte below 0x20
/// and 0x7F (DEL), and every byte that is not part of a well-formed UTF-8
/// sequence (overlong forms, surrogates and cut-off sequences included), becomes
/// \xHH with two upper-case hex digits, so that no name read from a directory
/// can end a line, drive a terminal or make the text invalid UTF-8. All other
/// text, multibyte characters included, is kept byte for byte.
std::string printable(std::string_view text, Tabs tabs = Tabs::escaped);

/// The narrow form between double quotes, with a backslash before every double
/// quote and every backslash inside it, and made printable: as a backslash
/// of the name is doubled, a \xHH always stands for an escaped byte.
std::string quoted(const std::filesystem::path& path);

/// Any text quoted the same way, without making it a path first: text typed by
/// hand need not be text a file name can hold (bytes that are not UTF-8, on
/// Windows), and reporting it must not fail.
std::string quoted(std::string_view text);

}  // namespace mcmerge::fs
