/*
 * Holds a local date and time and builds its display texts. The translated formats take bracketed
 * entries from one shared word table and hand them, with plain two-digit numbers, to
 * FormatTranslated. FormatLocal goes another way: it fills a C time record, lets strftime write it
 * and widens the result to UTF-16.
 */
#include "KOB/crDateTime.h"

#include <cstdio>
#include <ctime>
#include <tuple>
#include <vector>

#include "KOB/loc.h"
#include "platform/plTime.h"

namespace KOB {

namespace {

// The word tables: bracketed translatable texts whose default is the word itself, built once so
// that formatting translates them in the language of the moment.
struct Words {
  std::string am, pm;
  std::vector<std::string> days, months, years, hours;

  static std::string Entry(int id, const std::string& word, const char* context) {
    char text[96];
    std::snprintf(text, sizeof text, "[[KOB_%d][%s][%s]]", id, word.c_str(), context);
    return text;
  }
  static std::string Number(int n, const char* form) {
    char text[16];
    std::snprintf(text, sizeof text, form, n);
    return text;
  }

  // The ids run on without a gap: days 1539-1569, months 1570-1581, years 1582-1622, hours
  // 1623-1646. The three formats below follow with 1647-1649, so a longer table would collide with
  // its neighbour.
  Words() {
    am = Entry(1537, "am", "datetime_am");
    pm = Entry(1538, "pm", "datetime_pm");
    // The empty entry at 0 lets day and month numbers serve as indexes, and gives a cleared date
    // an empty word.
    days.push_back("");
    for (int d = 1; d <= 31; ++d)
      days.push_back(Entry(1538 + d, Number(d, "%02d"), "datetime_day"));
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    months.push_back("");
    for (int m = 1; m <= 12; ++m)
      months.push_back(Entry(1569 + m, kMonths[m - 1], "datetime_month"));
    for (int y = 0; y <= 40; ++y)
      years.push_back(Entry(1582 + y, Number(2000 + y, "%d"), "datetime_year"));
    for (int h = 0; h < 24; ++h)
      hours.push_back(Entry(1623 + h, Number(h, "%02d"), "datetime_hour"));
  }
};

const Words& GetWords() {
  static const Words words;
  return words;
}

// The format translated in the language of the moment, with its parameters put in.
std::string Formatted(const char* format, const std::vector<std::string>& params) {
  std::string out;
  FormatTranslated(out, format, params);
  return out;
}

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

const std::string& Pick(const std::vector<std::string>& table, int index) {
  static const std::string none;
  // A field outside its table, such as month 13, gives an empty text instead of a read past the
  // end.
  return index >= 0 && std::size_t(index) < table.size() ? table[std::size_t(index)] : none;
}

std::string YearText(int year) {
  const Words& w = GetWords();
  if (year >= 2000 && year <= 2040) return w.years[std::size_t(year - 2000)];
  // An entry with an empty id, such as "[[][1999][datetime_year]]", for years that have no word in
  // the table.
  return "[[][" + std::to_string(year) + "][datetime_year]]";
}

// Goes beside an hour that keeps its 24-hour number, so 15 is shown as 15 with pm.
std::string HalfDay(int hour) { return hour < 12 ? GetWords().am : GetWords().pm; }

// UTF-8 to UTF-16; bytes that do not decode stand for themselves.
std::u16string Widen(const char* text) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    char32_t c = *p;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    bool ok = true;
    // Once a byte fails, the rest are not read, so a sequence cut off by the terminating NUL never
    // leads past it.
    for (int i = 1; i <= extra; ++i) ok = ok && (p[i] & 0xC0) == 0x80;
    if (!ok || c >= 0xF8) extra = 0;
    if (extra) {
      // Keeps the lead byte's payload bits. For C3 A9, extra is 1, C3 & 1F gives 3, and (3 << 6) |
      // 29 gives E9.
      c &= 0x3F >> extra;
      for (int i = 1; i <= extra; ++i) c = (c << 6) | (p[i] & 0x3F);
    }
    p += extra + 1;
    if (c >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: 1F600 becomes F600 here, then D83D and DE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

// Builds the table during static initialisation instead of at the first formatted text.
[[maybe_unused]] const bool g_WordsBuilt = (GetWords(), true);

}  // namespace

DateTime::DateTime() { SetNow(); }

DateTime::DateTime(u16 y, u16 mo, u16 d, u16 h, u16 mi, u16 s, u16 ms, u16 dow)
    : year(y),
      month(mo),
      dayOfWeek(dow),
      day(d),
      hour(h),
      minute(mi),
      second(s),
      milliseconds(ms) {}

void DateTime::SetNow() {
  platform::LocalTime t;
  platform::GetLocalTime(t);
  year = u16(t.year);
  month = u16(t.month);
  dayOfWeek = u16(t.dayOfWeek);
  day = u16(t.day);
  hour = u16(t.hour);
  minute = u16(t.minute);
  second = u16(t.second);
  milliseconds = u16(t.millisecond);
}

// The zeros are spelled out because the default constructor would fill in the current time.
void DateTime::Clear() { *this = DateTime(0, 0, 0, 0, 0, 0); }

bool DateTime::IsZero() const {
  return !year && !month && !dayOfWeek && !day && !hour && !minute && !second && !milliseconds;
}

bool DateTime::operator<(const DateTime& o) const {
  return std::tie(year, month, day, hour, minute, second, milliseconds) <
         std::tie(o.year, o.month, o.day, o.hour, o.minute, o.second, o.milliseconds);
}

std::string DateTime::FormatDateTime() const {
  const Words& w = GetWords();
  return Formatted("[[KOB_1647][%s1-%s2-%s3 %s4:%r5:%r6 %s7][datetime_format]]",
                   {Pick(w.days, day), Pick(w.months, month), YearText(year), Pick(w.hours, hour),
                    TwoDigits(minute), TwoDigits(second), HalfDay(hour)});
}

std::string DateTime::FormatTime() const {
  return Formatted(
      "[[KOB_1648][%s1:%r2:%r3 %s4][datetime_time_format]]",
      {Pick(GetWords().hours, hour), TwoDigits(minute), TwoDigits(second), HalfDay(hour)});
}

std::string DateTime::FormatDate() const {
  const Words& w = GetWords();
  return Formatted("[[KOB_1649][%s1-%s2-%s3][datetime__date_format]]",
                   {Pick(w.days, day), Pick(w.months, month), YearText(year)});
}

std::u16string DateTime::FormatLocal() const {
  std::tm t{};
  // The C record counts years from 1900 and months from 0.
  t.tm_year = int(year) - 1900;
  t.tm_mon = int(month) - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_wday = dayOfWeek;
  char text[128];
  // strftime returns 0 when the text does not fit and leaves the buffer's content unspecified, so
  // it is emptied.
  if (!std::strftime(text, sizeof text, "%x %X", &t)) text[0] = 0;
  return Widen(text);
}

}  // namespace KOB
