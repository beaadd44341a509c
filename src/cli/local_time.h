#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace mcmerge {

/// The clock's time now, in local time, written by std::strftime's `format`.
std::string localTimeNow(const char* format);

/// `moment` in local time, written by std::strftime's `format`.
std::string localTimeText(std::time_t moment, const char* format);

/// `moment` in local time as ISO 8601 with its offset from UTC, such as
/// "2026-12-17T23:11:05+01:00".
std::string isoLocalTime(std::time_t moment);

/// One moment as ISO 8601: its `local` time, and the offset from UTC that
/// the difference from its `utc` time makes. Apart for tests.
std::string isoTimeText(const std::tm& local, const std::tm& utc);

/// The seconds since 1970-01-01T00:00:00Z of a time written as isoLocalTime
/// writes it, and nothing for any other text: no other form, and no field
/// beyond the widest range it can have.
std::optional<std::int64_t> unixSecondsOfIsoTime(std::string_view text);

}  // namespace mcmerge
