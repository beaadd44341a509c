/*
 * Writes moments as local time and reads ISO 8601 text back into Unix seconds. Both directions
 * rest on secondsOfCalendar, which counts seconds from calendar fields alone: writing takes the
 * offset as the difference between the local and UTC fields of one moment, and reading subtracts
 * the written offset from the count.
 */
#include "cli/local_time.h"

#include <cstdint>
#include <cstdlib>

namespace mcmerge {
namespace {

std::tm localCalendar(std::time_t moment) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &moment);
#else
  localtime_r(&moment, &local);
#endif
  return local;
}

std::tm utcCalendar(std::time_t moment) {
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &moment);
#else
  gmtime_r(&moment, &utc);
#endif
  return utc;
}

// Seconds since 1970-01-01 of a calendar time taken as UTC: days from the
// civil date (proleptic Gregorian), so that no time zone of the C library
// takes part. Only differences of two such counts are used.
std::int64_t secondsOfCalendar(const std::tm& time) {
  std::int64_t year = time.tm_year + 1900;
  const std::int64_t month = time.tm_mon + 1;
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is shifted to round down: year -1 falls in
  // era -1 as its year 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April (m
  // = 1), 306 for January (m = 10).
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + time.tm_mday - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the year is 1969, the era 4 and the day of the era 135080, so 584388 + 135080 -
  // 719468 gives day 0.
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  return ((days * 24 + time.tm_hour) * 60 + time.tm_min) * 60 + time.tm_sec;
}

// The decimal number of `text`'s `count` digits from `position`, if it has them.
std::optional<int> digitsAt(std::string_view text, std::size_t position, std::size_t count) {
  int value = 0;
  for (std::size_t index = position; index < position + count; ++index) {
    if (index >= text.size() || text[index] < '0' || text[index] > '9') return std::nullopt;
    value = value * 10 + (text[index] - '0');
  }
  return value;
}

// Holds for 0 to 99 only, since the tens must be a single digit.
std::string twoDigits(std::int64_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

std::string localTimeText(std::time_t moment, const char* format) {
  const std::tm local = localCalendar(moment);
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, format, &local);
  // strftime returns 0 when the text and its terminator do not fit, and the result is then empty.
  return std::string(text, length);
}

std::string localTimeNow(const char* format) { return localTimeText(std::time(nullptr), format); }

std::string isoTimeText(const std::tm& local, const std::tm& utc) {
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  std::string iso(text, length);
  // Five and a half hours behind UTC makes -19800 seconds, so -330 minutes; the sign is written
  // apart and the magnitude gives "05:30".
  const std::int64_t offsetMinutes = (secondsOfCalendar(local) - secondsOfCalendar(utc)) / 60;
  const std::int64_t magnitude = std::llabs(offsetMinutes);
  iso += offsetMinutes < 0 ? '-' : '+';
  iso += twoDigits(magnitude / 60);
  iso += ':';
  iso += twoDigits(magnitude % 60);
  return iso;
}

std::string isoLocalTime(std::time_t moment) { return isoTimeText(localCalendar(moment), utcCalendar(moment)); }

std::optional<std::int64_t> unixSecondsOfIsoTime(std::string_view text) {
  // "2026-12-17T23:11:05+01:00": the separators where they belong, digits elsewhere.
  constexpr std::string_view form = "0000-00-00T00:00:00+00:00";
  if (text.size() != form.size()) return std::nullopt;
  for (std::size_t index = 0; index < form.size(); ++index) {
    // Digits are left to digitsAt, and the sign to the check after the loop, because it may be "-"
    // too.
    if (form[index] == '0' || form[index] == '+') continue;
    if (text[index] != form[index]) return std::nullopt;
  }
  if (text[19] != '+' && text[19] != '-') return std::nullopt;
  const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2),
             hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2),
             offsetHours = digitsAt(text, 20, 2), offsetMinutes = digitsAt(text, 23, 2);
  if (!year || !month || !day || !hour || !minute || !second || !offsetHours || !offsetMinutes) return std::nullopt;
  // The day is not checked against its month, and second 60 leaves room for a leap second.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60 ||
      *offsetHours > 23 || *offsetMinutes > 59)
    return std::nullopt;
  std::tm local{};
  local.tm_year = *year - 1900;
  local.tm_mon = *month - 1;
  local.tm_mday = *day;
  local.tm_hour = *hour;
  local.tm_min = *minute;
  local.tm_sec = *second;
  const std::int64_t offset = (*offsetHours * 60 + *offsetMinutes) * 60;
  // Local time is UTC plus the offset, so the offset is taken away: 01:00:00+01:00 on 1970-01-01
  // gives 3600 - 3600 = 0.
  return secondsOfCalendar(local) - (text[19] == '-' ? -offset : offset);
}

}  // namespace mcmerge
