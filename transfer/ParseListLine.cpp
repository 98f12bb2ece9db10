/*
 * Turns one line of a directory listing into a parse_handle. parseListLine() clears the record,
 * picks one of four formats from the first byte or from a ';' in the line, and hands over to that
 * format's parser. The parsers fill fields as they go and succeed only through finishName(), so a
 * refused line can leave a half-filled record. Written dates go through dayStart() and are moved
 * from local time by listTimeBase(). A separate limit on the number of listed entries is held per
 * owner.
 */
#include "transfer/ParseListLine.h"

#include "platform/services/InstanceOwner.h"

#include <atomic>

#include <chrono>
#include <ctime>
#include <limits>
#include <mutex>

namespace {

using i128 = __int128;
using Byte = unsigned char;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr i128 kGuessWindow = 350 * 86400;

int64_t clampToInt64(i128 v) {
    if (v > kInt64Max) return kInt64Max;
    if (v < kInt64Min) return kInt64Min;
    return static_cast<int64_t>(v);
}

// C++ division rounds towards zero; this rounds down, as the calendar needs for months and years
// below zero: floorDiv(-1, 12) is -1, not 0. `b` must not be 0.
template <typename T>
T floorDiv(T a, T b) {
    T q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days from 1970-01-01 to the first of the given month (1..12) of year y.
template <typename T>
T daysFromCivil(T y, T m) {
    // The year is counted from March, so that a leap day falls at its end; January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const T era = floorDiv<T>(y, 400);
    const T yoe = y - era * 400;
    const T mp = (m + 9) % 12;
    // Days from 1 March to the first of the month: April (mp 1) gives 155 / 5 = 31, May (mp 2)
    // gives 308 / 5 = 61.
    const T doy = (153 * mp + 2) / 5;
    const T doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For January 1970: y 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

template <typename T>
T dayStartIn(T year, T month, T day) {
    // Month 12 carries one year and becomes January; month -1 carries -1 and becomes December of
    // the year before.
    const T yearCarry = floorDiv<T>(month, 12);
    const T m = month - yearCarry * 12 + 1;
    return (daysFromCivil<T>(year + yearCarry, m) + day - 1) * 86400;
}

// Wide form of listDayStart, exact for any int64_t inputs. Listed dates stay
// well inside the range where 64-bit arithmetic cannot overflow; only absurd
// numbers take the slower 128-bit path.
i128 dayStart(i128 year, i128 month, i128 day) {
    constexpr i128 kSafe = i128{1} << 32;
    if (year > -kSafe && year < kSafe && month > -kSafe && month < kSafe && day > -kSafe && day < kSafe)
        return dayStartIn<int64_t>(static_cast<int64_t>(year), static_cast<int64_t>(month),
                                   static_cast<int64_t>(day));
    return dayStartIn<i128>(year, month, day);
}

// A field's number: value * 10 + (byte - '0') over every byte, saturating.
int64_t readNumber(const Byte* p, int64_t n) {
    int64_t v = 0;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t d = static_cast<int64_t>(p[i]) - '0';
        int64_t next = 0;
        if (__builtin_mul_overflow(v, int64_t{10}, &next) || __builtin_add_overflow(next, d, &next))
            return v < 0 ? kInt64Min : kInt64Max;
        v = next;
    }
    return v;
}

// The year of the process's start, found once (a constant after).
int64_t currentYear() {
    static const int64_t year = [] {
        const i128 local = static_cast<i128>(std::time(nullptr)) - listTimeBase();
        const auto days = std::chrono::sys_days{
            std::chrono::days{static_cast<int64_t>(floorDiv<i128>(local, 86400))}};
        return static_cast<int64_t>(static_cast<int>(std::chrono::year_month_day{days}.year()));
    }();
    return year;
}

bool isBlank(Byte b) { return b == ' '; }

// Bounded cursor over one line. Every scan that reaches the end fails.
struct Cursor {
    const Byte* s;
    int64_t n;
    int64_t pos;

    // Each scan leaves `pos` on the byte it stopped at. After a true answer s[pos] can be read
    // without a further check.
    bool upTo(Byte x) {
        while (pos < n && s[pos] != x) ++pos;
        return pos < n;
    }
    bool upToEither(Byte x, Byte y) {
        while (pos < n && s[pos] != x && s[pos] != y) ++pos;
        return pos < n;
    }
    bool skip(Byte x) {
        while (pos < n && s[pos] == x) ++pos;
        return pos < n;
    }
    int64_t numberFrom(int64_t start) const { return readNumber(s + start, pos - start); }
};

int finishName(parse_handle& h, const Byte* name, int64_t length) {
    if (length <= 0) return 0;
    h.entryName = reinterpret_cast<const char*>(name);
    h.entryNameLength = static_cast<int32_t>(length);
    return 1;
}

// In "+r,s280," followed by a tab and "a.txt", r sets canFetch, s280 gives the size 280, and the
// tab starts the name. A fact counts once its comma is reached; the name runs to the end of the
// line and may hold commas itself.
int parseEplf(parse_handle& h, const Byte* s, int64_t n) {
    int64_t i = 1;
    while (i < n) {
        int64_t j = i;
        while (j < n && s[j] != ',' && s[j] != '\t') ++j;
        if (j >= n) return 0;
        if (s[j] == '\t') return finishName(h, s + j + 1, n - j - 1);
        // A complete fact [i, j) ended by ','.
        if (j > i) {
            switch (s[i]) {
            case '/': h.canEnter = 1; break;
            case 'r': h.canFetch = 1; break;
            case 's':
                h.sizeKind = 1;
                h.entrySize = readNumber(s + i + 1, j - i - 1);
                break;
            case 'm':
                h.timeKind = 1;
                h.entryTime = clampToInt64(static_cast<i128>(listTimeBase()) +
                                           readNumber(s + i + 1, j - i - 1));
                break;
            case 'i':
                h.idKind = 1;
                h.entryId = reinterpret_cast<const char*>(s + i + 1);
                h.entryIdLength = static_cast<int32_t>(j - i - 1);
                break;
            default: break;
            }
        }
        i = j + 1;
    }
    return 0;
}

int parseUnix(parse_handle& h, const Byte* s, int64_t n) {
    static constexpr Byte kHiddenFolder[] = "d--x--x--x";
    static constexpr Byte kHiddenFile[] = "----------";
    if (n >= 10) {
        bool folder = true, file = true;
        for (int k = 0; k < 10; ++k) {
            folder = folder && s[k] == kHiddenFolder[k];
            file = file && s[k] == kHiddenFile[k];
        }
        if (folder || file) h.isHidden = 1;
    }
    switch (s[0]) {
    case 'd': h.canEnter = 1; break;
    case '-': h.canFetch = 1; break;
    case 'l': h.canEnter = 1; h.canFetch = 1; break;
    default: break;
    }

    // The states are 1 permissions, 2 link count, 3 owner, 4 and 5 the fields up to the month, 6
    // day, 7 time or year, 8 done. In "-rw-r--r-- 1 ftp ftp 1024 Jan 5 12:30 a.txt" state 4 reads
    // the second "ftp" as a size, state 5 replaces it with 1024, and Jan leads to state 6. Without
    // a group, state 4 already meets the real size.
    int state = 1;
    int64_t size = 0, month = 0, day = 0;
    int64_t fieldStart = 0;  // -1 while between fields
    const Byte* name = nullptr;
    int64_t nameLength = 0;

    for (int64_t i = 1; i < n && state < 8; ++i) {
        if (!isBlank(s[i])) {
            if (fieldStart < 0) fieldStart = i;
            continue;
        }
        if (isBlank(s[i - 1])) continue;
        const Byte* f = s + fieldStart;
        const int64_t fl = i - fieldStart;
        fieldStart = -1;
        switch (state) {
        case 1: state = 2; break;
        // A six-byte word starting with 'f' in place of the link count, as in "drwxr-xr-x folder 2
        // May 10 1996 docs", has the number right after it, so the owner's state is skipped.
        case 2: state = (fl == 6 && f[0] == 'f') ? 4 : 3; break;
        case 3: state = 4; break;
        case 4: size = readNumber(f, fl); state = 5; break;
        case 5: {
            const int m = listMonthIndex(reinterpret_cast<const char*>(f), fl);
            if (m >= 0) {
                month = m;
                state = 6;
            } else {
                size = readNumber(f, fl);
            }
            break;
        }
        case 6: day = readNumber(f, fl); state = 7; break;
        case 7: {
            int64_t hour = 0, minute = 0;
            bool timeOfDay = false;
            // "12:30" and "9:05" are times of day; any other field of four bytes or more is read
            // as a year.
            if (fl == 5 && f[2] == ':') {
                hour = readNumber(f, 2);
                minute = readNumber(f + 3, 2);
                timeOfDay = true;
            } else if (fl == 4 && f[1] == ':') {
                hour = readNumber(f, 1);
                minute = readNumber(f + 2, 2);
                timeOfDay = true;
            } else if (fl < 4) {
                return 0;
            }
            if (timeOfDay) {
                h.timeKind = 2;
                h.entryTime = clampToInt64(static_cast<i128>(listTimeBase()) +
                                           listGuessYear(month, day) + hour * 3600 + minute * 60);
            } else {
                h.timeKind = 3;
                h.entryTime = clampToInt64(static_cast<i128>(listTimeBase()) +
                                           dayStart(readNumber(f, fl), month, day));
            }
            name = s + i + 1;
            nameLength = n - i - 1;
            state = 8;
            break;
        }
        default: break;
        }
    }
    if (state != 8) return 0;
    h.sizeKind = 1;
    h.entrySize = size;

    if (s[0] == 'l') {
        // "cur -> rel/1" is cut at the first arrow to "cur".
        for (int64_t k = 0; k + 4 <= nameLength; ++k) {
            if (name[k] == ' ' && name[k + 1] == '-' && name[k + 2] == '>' && name[k + 3] == ' ') {
                nameLength = k;
                break;
            }
        }
    }
    // Lines with a blank or '[' after the type letter may pad the name with three more blanks.
    // s[1] exists because parseListLine() refuses lines under 2 bytes, and the length test leaves
    // at least one byte of name.
    if ((s[1] == '[' || isBlank(s[1])) && nameLength > 3 && isBlank(name[0]) && isBlank(name[1]) &&
        isBlank(name[2])) {
        name += 3;
        nameLength -= 3;
    }
    return finishName(h, name, nameLength);
}

int parseVms(parse_handle& h, const Byte* s, int64_t n) {
    Cursor c{s, n, 0};
    c.upTo(';');  // the caller saw a ';' in the line
    // "DOCS.DIR;1 4 5-JAN-2020 10:30 [A]" gives the folder DOCS: the name ends before the ';' and
    // loses its ".DIR". The second column is passed over, so sizeKind stays 0.
    const Byte* name = s;
    int64_t nameLength = c.pos;
    if (nameLength > 4 && s[nameLength - 4] == '.' && s[nameLength - 3] == 'D' &&
        s[nameLength - 2] == 'I' && s[nameLength - 1] == 'R') {
        nameLength -= 4;
        h.canEnter = 1;
    } else {
        h.canFetch = 1;
    }
    if (!c.upTo(' ') || !c.skip(' ') || !c.upTo(' ') || !c.skip(' ')) return 0;

    int64_t start = c.pos;
    if (!c.upTo('-')) return 0;
    const int64_t day = c.numberFrom(start);
    if (!c.skip('-')) return 0;
    start = c.pos;
    if (!c.upTo('-')) return 0;
    const int month = listMonthIndex(reinterpret_cast<const char*>(s + start), c.pos - start);
    if (month < 0) return 0;
    if (!c.skip('-')) return 0;
    start = c.pos;
    if (!c.upTo(' ')) return 0;
    const int64_t year = c.numberFrom(start);
    if (!c.skip(' ')) return 0;
    start = c.pos;
    if (!c.upTo(':')) return 0;
    const int64_t hour = c.numberFrom(start);
    if (!c.skip(':')) return 0;
    start = c.pos;
    // Seconds are ignored, but a minute that ends the line, with neither ':' nor a blank after it,
    // refuses the line.
    if (!c.upToEither(':', ' ')) return 0;
    const int64_t minute = c.numberFrom(start);

    h.timeKind = 2;
    h.entryTime = clampToInt64(static_cast<i128>(listTimeBase()) + dayStart(year, month, day) +
                               static_cast<i128>(hour) * 3600 + static_cast<i128>(minute) * 60);
    return finishName(h, name, nameLength);
}

int parseMsDos(parse_handle& h, const Byte* s, int64_t n) {
    Cursor c{s, n, 0};
    if (!c.upTo('-')) return 0;
    // Listed months start at 1, dayStart() counts from 0. The wide type keeps this step, and those
    // on year and hour below, from overflowing when readNumber() has saturated.
    const i128 month = static_cast<i128>(c.numberFrom(0)) - 1;
    if (!c.skip('-')) return 0;
    int64_t start = c.pos;
    if (!c.upTo('-')) return 0;
    const int64_t day = c.numberFrom(start);
    if (!c.skip('-')) return 0;
    start = c.pos;
    if (!c.upTo(' ')) return 0;
    i128 year = c.numberFrom(start);
    // 20 becomes 2020, which the second test leaves alone; 99 becomes 1999, 120 becomes 2020, and
    // a four-digit year is kept.
    if (year < 50) year += 2000;
    if (year < 1000) year += 1900;

    if (!c.skip(' ')) return 0;
    start = c.pos;
    if (!c.upTo(':')) return 0;
    i128 hour = c.numberFrom(start);
    if (!c.skip(':')) return 0;
    start = c.pos;
    if (!c.upToEither('A', 'P')) return 0;
    const int64_t minute = c.numberFrom(start);

    // 12 goes to 0 before the half day is added: 12:05AM is hour 0, 12:05PM hour 12, 09:05PM hour
    // 21.
    if (hour == 12) hour = 0;
    if (s[c.pos] == 'P') hour += 12;
    if (++c.pos >= n) return 0;
    if (s[c.pos] == 'M' && ++c.pos >= n) return 0;

    if (!c.skip(' ')) return 0;
    if (s[c.pos] == '<') {
        h.canEnter = 1;
        if (!c.upTo(' ')) return 0;
    } else {
        start = c.pos;
        if (!c.upTo(' ')) return 0;
        h.entrySize = c.numberFrom(start);
        h.sizeKind = 1;
        h.canFetch = 1;
    }
    if (!c.skip(' ')) return 0;

    h.timeKind = 2;
    h.entryTime = clampToInt64(static_cast<i128>(listTimeBase()) + dayStart(year, month, day) +
                               hour * 3600 + static_cast<i128>(minute) * 60);
    return finishName(h, s + c.pos, n - c.pos);
}

}  // namespace

int64_t listTimeBase() {
    // The process's time zone, read once (a constant after).
    static const int64_t base = [] {
        tzset();
        const std::time_t zero = 0;
        std::tm local{};
        if (localtime_r(&zero, &local) == nullptr) return int64_t{0};
        // Local time at the instant 0, read as if it were UTC, is the offset itself. One hour east
        // shows 01:00, or 3600, so the base is -3600; five hours west shows 19:00 on 31 December
        // 1969, or -18000, so the base is 18000.
        const i128 seconds = dayStart(static_cast<i128>(local.tm_year) + 1900, local.tm_mon, local.tm_mday) +
                             local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        return clampToInt64(-seconds);
    }();
    return base;
}

int listMonthIndex(const char* field, int64_t length) {
    static constexpr char kMonths[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    if (length != 3) return -1;
    for (int i = 0; i < 12; ++i) {
        bool match = true;
        for (int k = 0; k < 3 && match; ++k)
            match = field[k] == kMonths[i][k] || field[k] == kMonths[i][k] - 32;
        if (match) return i;
    }
    return -1;
}

int64_t listDayStart(int64_t year, int64_t month, int64_t day) {
    return clampToInt64(dayStart(year, month, day));
}

int64_t listGuessYear(int64_t month, int64_t day) {
    const i128 now = static_cast<i128>(std::time(nullptr)) - listTimeBase();
    const int64_t year = currentYear();
    // On 10 March 2024, "Dec 20" is tried in 2023 first, lies 81 days back and is taken. "Mar 12"
    // of 2023 lies 364 days back, so 2024 is taken, two days ahead. `year` stays fixed for the
    // process, and the later rounds cover a New Year passed since.
    for (int64_t y = year - 1; y <= year + 99; ++y) {
        const i128 t = dayStart(y, month, day);
        if (now - t < kGuessWindow) return clampToInt64(t);
    }
    return 0;
}

int parseListLine(parse_handle& handle, const char* line, int32_t length) {
    handle = parse_handle{};
    if (line == nullptr || length < 2) return 0;
    const Byte* s = reinterpret_cast<const Byte*>(line);
    const int64_t n = length;
    switch (s[0]) {
    case '+': return parseEplf(handle, s, n);
    case 'b': case 'c': case 'd': case 'l': case 'p': case 's': case '-':
        return parseUnix(handle, s, n);
    default: break;
    }
    // The ';' is looked for before the digit test, because a VMS name may itself start with a
    // digit.
    for (int64_t i = 0; i < n; ++i)
        if (s[i] == ';') return parseVms(handle, s, n);
    if (s[0] >= '0' && s[0] <= '9') return parseMsDos(handle, s, n);
    return 0;
}

// Atomic, because the limit may be read on one thread while it is set on another.
struct ListEntryLimit {
    std::atomic<size_t> count{kMaxListEntries};
};

size_t maxListEntries() { return platform::InstanceOwner::shared<ListEntryLimit>()->count.load(); }
void setMaxListEntries(size_t count) { platform::InstanceOwner::shared<ListEntryLimit>()->count.store(count); }
