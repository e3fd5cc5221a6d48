// The date-and-time value (local time) and its texts in the player's language.
#pragma once
#include <string>

#include "KOB/crTypes.h"

namespace KOB {

// The fields of the system's time record; all zero means "unset".
class DateTime {
 public:
  DateTime();  // the current local time
  DateTime(u16 year, u16 month, u16 day, u16 hour, u16 minute, u16 second, u16 milliseconds = 0,
           u16 dayOfWeek = 0);
  DateTime(const DateTime&) = default;
  DateTime& operator=(const DateTime&) = default;

  void SetNow();
  void Clear();
  bool IsZero() const;
  void CopyTo(DateTime& out) const { out = *this; }
  // Year, month, day, hour, minute, second, milliseconds; the day of week is not compared.
  bool operator<(const DateTime& o) const;

  // Translated texts: "day-month-year hour:minute:second am/pm", the time part, the date part.
  // Years without a word of their own (before 2000, after 2040) show their number.
  std::string FormatDateTime() const;
  std::string FormatTime() const;
  std::string FormatDate() const;
  // The system's own date and time texts in the user's format, separated by a blank.
  std::u16string FormatLocal() const;

  u16 year = 0, month = 0, dayOfWeek = 0, day = 0, hour = 0, minute = 0, second = 0,
      milliseconds = 0;
};

}  // namespace KOB
