#pragma once

namespace mcmerge {

/// What the terminal that reads the table can show: UTF-8, or plain ASCII
/// (a locale such as cron's "C", whose character set is not UTF-8).
enum class CharacterSet { utf8, ascii };

}  // namespace mcmerge
