/*
 * Turns clock times and stored database times into local-time text. Event and Iso share SplitTime
 * and Format and differ in the separator and in the offset that Iso appends. IsoFromDatabase
 * parses its text only to find the offset and reuses the original digits.
 */
#include "tools/tevds/TimeText.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

// "+02:00" for the offset of `local` from UTC.
std::string Offset(const struct tm& local) {
  const long offset = local.tm_gmtoff;
  // The sign is written separately, so only the size counts here: -12600 seconds gives 210
  // minutes, printed as "-03:30". The remainder by 6000 keeps the hours within two digits.
  const long minutes = labs(offset) / 60 % (100 * 60);
  char text[48];
  snprintf(text, sizeof(text), "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

struct Split {
  struct tm local;
  long milliseconds;
};

Split SplitTime(std::chrono::system_clock::time_point time) {
  const time_t seconds = std::chrono::system_clock::to_time_t(time);
  Split split;
  localtime_r(&seconds, &split.local);
  split.milliseconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() %
      1000);
  if (split.milliseconds < 0) split.milliseconds += 1000;
  return split;
}

std::string Format(const Split& split, char separator) {
  char text[80];
  snprintf(text, sizeof(text), "%04d-%02d-%02d%c%02d:%02d:%02d.%03ld", split.local.tm_year + 1900,
           split.local.tm_mon + 1, split.local.tm_mday, separator, split.local.tm_hour,
           split.local.tm_min, split.local.tm_sec, split.milliseconds);
  return text;
}

}  // namespace

std::string TimeText::Event(std::chrono::system_clock::time_point time) {
  return Format(SplitTime(time), ' ');
}

std::string TimeText::Iso(std::chrono::system_clock::time_point time) {
  const Split split = SplitTime(time);
  return Format(split, 'T') + Offset(split.local);
}

std::string TimeText::IsoFromDatabase(const std::string& local) {
  struct tm parts = {};
  int consumed = 0;
  // %n is not counted in the result, so six means that all fields were read; comparing `consumed`
  // with the length then turns away trailing text. An empty text fails here and is returned empty.
  if (sscanf(local.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon,
             &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) != 6 ||
      static_cast<size_t>(consumed) != local.size()) {
    return local;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // -1 lets mktime work out whether summer time held on that date, which settles the offset.
  parts.tm_isdst = -1;
  struct tm normalised = parts;
  if (mktime(&normalised) == static_cast<time_t>(-1)) return local;
  return local.substr(0, 10) + "T" + local.substr(11) + Offset(normalised);
}
