/*
 * Checks parseListLine, which reads one line of an FTP listing in Unix, MS-DOS, VMS or EPLF form
 * into a parse_handle, together with the date helpers behind it. One table of understood lines
 * drives two tests: full lines must give the listed record, and shortened ones must stay inside
 * their bytes. Expected times are worked out separately with std::chrono and the zone offset of
 * 1970, so that the date helpers are not checked against themselves. The name and identifier in a
 * handle point into the parsed buffer, which must therefore outlive the handle's use. The zone
 * test at the end runs the table and time tests again in child processes.
 */
#include "transfer/ParseListLine.h"

#include "support/ChildRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

// Numbers too large for 64 bits are expected to stop at these limits instead of wrapping round.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The offset of local time from UTC at the instant 0, as the C library
// reports it: a listed local date and time d gives d (as UTC) - this offset.
int64_t offsetAt1970() {
    // tm_gmtoff counts seconds east of UTC, so a zone five and a half hours ahead gives 19800 and
    // one three and a half hours behind gives -12600. This one offset serves for dates of any
    // year, so summer time does not enter the expected values.
    const std::time_t zero = 0;
    std::tm tm{};
    localtime_r(&zero, &tm);
    return tm.tm_gmtoff;
}

// Midnight UTC of the date, with m counted from 1, whereas listDayStart counts months from 0. The
// month must lie in 1 to 12, as only the day may run over: 29 February 2023 gives 1 March 2023.
int64_t utcSeconds(int y, unsigned m, unsigned d) {
    // Days past a month's end roll into the next month.
    return duration_cast<seconds>(sys_days{year{y} / month{m} / day{d}}.time_since_epoch()).count();
}

// With an offset of 19800, local midnight comes 19800 seconds before midnight UTC, hence the
// subtraction; a zone west of UTC has a negative offset and gets a later time.
int64_t localSeconds(int y, unsigned m, unsigned d, int hh = 0, int mm = 0) {
    return utcSeconds(y, m, d) + hh * 3600 + mm * 60 - offsetAt1970();
}

// The year a listing without a year is placed in: the first from last year
// on whose date lies less than 350 days before now (both in local terms).
int guessedYear(unsigned m, unsigned d) {
    // The offset is added so that now and the listed date are both counted in local terms;
    // otherwise the 350-day limit would shift by the zone offset.
    const int64_t nowLocal = static_cast<int64_t>(std::time(nullptr)) + offsetAt1970();
    const int current = static_cast<int>(year_month_day{floor<days>(sys_seconds{seconds{nowLocal}})}.year());
    // On 10 January 2024, 4 March 2023 lies 312 days back, so March stays in 2023. 20 January 2023
    // lies 355 days back, so that date goes to 2024, ten days ahead: a negative difference also
    // passes. On 31 December, 1 January of the same year is already at least 364 days back and the
    // next year is taken.
    for (int y = current - 1; y <= current + 99; ++y)
        if (nowLocal - utcSeconds(y, m, d) < 350 * 86400) return y;
    return 0;
}

// An expected time kept as a recipe and worked out only in seconds(), since its value can depend
// on the zone and on today's date. Exact and Eplf use the field exact, Local uses the date and
// time fields, and Guess uses them without y.
struct When {
    enum Kind { None, Exact, Eplf, Local, Guess } kind = None;
    int64_t exact = 0;
    int y = 0;
    unsigned m = 0, d = 0;
    int hh = 0, mm = 0;

    int64_t seconds() const {
        switch (kind) {
        case Exact: return exact;
        // An EPLF time gets the same correction as a local date: with an offset of 19800,
        // 825718503 becomes 825698703.
        case Eplf: return exact - offsetAt1970();
        case Local: return localSeconds(y, m, d, hh, mm);
        case Guess: return localSeconds(guessedYear(m, d), m, d, hh, mm);
        // A line without a time must leave entryTime at 0.
        default: return 0;
        }
    }
};
When noTime() { return {}; }
When exactly(int64_t s) { return {When::Exact, s}; }
// EPLF times are seconds since 1970 plus the time base.
When eplf(int64_t s) { return {When::Eplf, s}; }
// The values follow the order of the fields in When, so the 0 after the kind fills exact.
// Reordering those fields would silently change what the helpers build.
When onDay(int y, unsigned m, unsigned d, int hh = 0, int mm = 0) { return {When::Local, 0, y, m, d, hh, mm}; }
When guessed(unsigned m, unsigned d, int hh, int mm) { return {When::Guess, 0, 0, m, d, hh, mm}; }

// One line and the record it must give. A symbolic link expects both canEnter and canFetch, as the
// line does not tell whether its target is a folder; a device expects neither. An empty id means
// that no identifier is expected.
struct Case {
    const char* label;
    std::string line;
    std::string name;
    int canEnter, canFetch, isHidden;
    // In the table this is 1 when the line states a size and 0 when it does not, as for an MS-DOS
    // folder or a VMS entry; the size is then 0.
    int sizeKind;
    int64_t size;
    // The table uses 0 for no time, 1 for an EPLF time, 2 for a date with a time of day and 3 for
    // a date with only a year.
    int timeKind;
    When time;
    std::string id = {};
};

// Parses from an exact-size heap copy, so that a read past the end is caught
// by the address sanitizer.
int parseCopy(parse_handle& h, const std::string& line, std::vector<char>& storage) {
    // The handle points into storage, so its texts must be read before the next line is parsed
    // into the same vector.
    storage.assign(line.begin(), line.end());
    return parseListLine(h, storage.data(), static_cast<int32_t>(storage.size()));
}

// The name is not terminated, so its length must be used. Call this only after a successful parse,
// because a refused line leaves entryName null.
std::string nameOf(const parse_handle& h) { return std::string(h.entryName, static_cast<size_t>(h.entryNameLength)); }

// A line added here is also cut at each length by the truncation test, so it must be one that the
// parser accepts in full.
const std::vector<Case>& understoodLines() {
    // The MS-DOS cases pin the odd clock and year rules: 12:30AM is 0:30, 12:00PM stays 12:00,
    // 11:59PM is 23:59, the year 99 is 1999, 21 is 2021, and 120 is 1900 + 120 = 2020. In the Unix
    // cases the date is found even when the group or link count is missing, so the fields before
    // it cannot be counted from the left.
    static const std::vector<Case> cases = {
        {"unix folder with a time of day, listed as written",
         "drwxr-xr-x   2 user     group        4096 Mar  4 09:15 photos", "photos", 1, 0, 0, 1, 4096, 2,
         guessed(3, 4, 9, 15)},
        {"unix folder with a year", "drwxr-xr-x   2 user     group        4096 Mar  4  2019 photos", "photos", 1, 0, 0,
         1, 4096, 3, onDay(2019, 3, 4)},
        {"unix time h:mm", "-rw-r--r--   1 user group 7 Mar  4 9:05 a", "a", 0, 1, 0, 1, 7, 2, guessed(3, 4, 9, 5)},
        {"openssh long entry, name with blanks",
         "-rw-r--r--    1 user     group        1234 Mar  5 09:41 name with blanks", "name with blanks", 0, 1, 0, 1,
         1234, 2, guessed(3, 5, 9, 41)},
        {"no group field", "-rw-r--r--   1 user 1234 Mar  4  2019 a", "a", 0, 1, 0, 1, 1234, 3, onDay(2019, 3, 4)},
        {"link count 'folder' is followed by the size", "drwxrwxrwx   folder        0 Mar  4  2019 Sub", "Sub", 1, 0,
         0, 1, 0, 3, onDay(2019, 3, 4)},
        {"month name in upper case", "-rw-r--r-- 1 u g 5 DEC 31  2019 a", "a", 0, 1, 0, 1, 5, 3, onDay(2019, 12, 31)},
        {"hidden file pattern", "----------   1 user group 10 Jan  1  2020 secret", "secret", 0, 1, 1, 1, 10, 3,
         onDay(2020, 1, 1)},
        {"hidden folder pattern", "d--x--x--x   2 user group 10 Jan  1  2020 bin", "bin", 1, 0, 1, 1, 10, 3,
         onDay(2020, 1, 1)},
        {"no permissions is not hidden", "d---------   2 user group 10 Jan  1  2020 locked", "locked", 1, 0, 0, 1, 10, 3,
         onDay(2020, 1, 1)},
        {"symbolic link drops its target", "lrwxrwxrwx   1 user group 9 Mar  4  2019 docs -> /srv/docs", "docs", 1, 1, 0,
         1, 9, 3, onDay(2019, 3, 4)},
        {"link whose name holds an arrow without blanks", "lrwxrwxrwx 1 u g 9 Mar  4  2019 a->b -> c", "a->b", 1, 1, 0,
         1, 9, 3, onDay(2019, 3, 4)},
        {"arrow in a plain file's name is kept", "-rw-r--r-- 1 u g 9 Mar  4  2019 a -> b", "a -> b", 0, 1, 0, 1, 9, 3,
         onDay(2019, 3, 4)},
        {"device has neither flag", "crw-rw-rw- 1 root root 5 Mar  4  2019 tty", "tty", 0, 0, 0, 1, 5, 3,
         onDay(2019, 3, 4)},
        {"three leading blanks dropped after a bracket",
         "d [R----F--] supervisor            512       Jan 16  2020    login", "login", 1, 0, 0, 1, 512, 3,
         onDay(2020, 1, 16)},
        {"leading blanks kept otherwise", "-rw-r--r-- 1 u g 5 Jan 16  2020    pad", "   pad", 0, 1, 0, 1, 5, 3,
         onDay(2020, 1, 16)},
        {"name not UTF-8 is passed through", "-rw-r--r-- 1 u g 5 Mar  4  2019 caf\xe9 \xff\xfe", "caf\xe9 \xff\xfe", 0,
         1, 0, 1, 5, 3, onDay(2019, 3, 4)},
        {"trailing blanks stay in the name", "-rw-r--r-- 1 u g 5 Mar  4  2019 end  ", "end  ", 0, 1, 0, 1, 5, 3,
         onDay(2019, 3, 4)},
        {"huge size saturates", "-rw-r--r-- 1 u g 99999999999999999999999 Mar  4  2019 big", "big", 0, 1, 0, 1, kMax, 3,
         onDay(2019, 3, 4)},
        {"huge year saturates", "-rw-r--r-- 1 u g 1 Mar  4 99999999999999999999 far", "far", 0, 1, 0, 1, 1, 3,
         exactly(kMax)},

        {"ms-dos folder in the afternoon", "12-31-99  11:59PM       <DIR>          Archive", "Archive", 1, 0, 0, 0, 0, 2,
         onDay(1999, 12, 31, 23, 59)},
        {"ms-dos file past midnight", "01-05-21  12:30AM                 1024 a.txt", "a.txt", 0, 1, 0, 1, 1024, 2,
         onDay(2021, 1, 5, 0, 30)},
        {"ms-dos noon", "06-15-2020  12:00PM  3 noon file", "noon file", 0, 1, 0, 1, 3, 2, onDay(2020, 6, 15, 12, 0)},
        {"ms-dos three-digit year", "06-15-120  01:00AM  3 x", "x", 0, 1, 0, 1, 3, 2, onDay(2020, 6, 15, 1, 0)},
        {"ms-dos huge hour saturates", "06-15-20  99999999999999999999:00AM  3 x", "x", 0, 1, 0, 1, 3, 2,
         exactly(kMax)},

        {"vms folder", "NOTES.DIR;1          1   5-MAR-2019 12:30:00 [USER] (RWED,RWED,,)", "NOTES", 1, 0, 0, 0, 0, 2,
         onDay(2019, 3, 5, 12, 30)},
        {"vms file", "README.TXT;1         2   5-MAR-2019 12:30:00 [USER] (RWED,RWED,,)", "README.TXT", 0, 1, 0, 0, 0,
         2, onDay(2019, 3, 5, 12, 30)},
        {"vms name of only .DIR is a file", ".DIR;1  1  5-Mar-2019 12:30 x", ".DIR", 0, 1, 0, 0, 0, 2,
         onDay(2019, 3, 5, 12, 30)},

        {"eplf file", "+r,s42,\tname", "name", 0, 1, 0, 1, 42, 0, noTime()},
        {"eplf fact before the tab is ignored", "+r,s42\tname", "name", 0, 1, 0, 0, 0, 0, noTime()},
        {"eplf with time and identifier", "+i8388621.48594,m825718503,r,s280,\tdjb.html", "djb.html", 0, 1, 0, 1, 280,
         1, eplf(825718503), "8388621.48594"},
        {"eplf folder, name with blanks and commas", "+/,m0,\tmy, folder", "my, folder", 1, 0, 0, 0, 0, 1, eplf(0)},
        {"eplf huge size saturates", "+r,s99999999999999999999999,\tx", "x", 0, 1, 0, 1, kMax, 0, noTime()},
    };
    return cases;
}

TEST(ParseListLineTable, UnderstoodLinesGiveTheirRecords) {
    std::vector<char> storage;
    for (const Case& c : understoodLines()) {
        SCOPED_TRACE(c.label);
        parse_handle h;
        // Stops the test on a refused line, as the checks below read through the handle's
        // pointers.
        ASSERT_EQ(parseCopy(h, c.line, storage), 1);
        EXPECT_EQ(nameOf(h), c.name);
        EXPECT_EQ(h.canEnter, c.canEnter);
        EXPECT_EQ(h.canFetch, c.canFetch);
        EXPECT_EQ(h.isHidden, c.isHidden);
        EXPECT_EQ(h.sizeKind, c.sizeKind);
        EXPECT_EQ(h.entrySize, c.size);
        EXPECT_EQ(h.timeKind, c.timeKind);
        // The time is worked out next to the parse because a guessed year depends on the current
        // date.
        EXPECT_EQ(h.entryTime, c.time.seconds());
        EXPECT_EQ(h.idKind, c.id.empty() ? 0 : 1);
        // Without an identifier entryId may be null, so it is read only when one is expected.
        if (!c.id.empty()) {
            EXPECT_EQ(std::string(h.entryId, static_cast<size_t>(h.entryIdLength)), c.id);
        }
    }
}

TEST(ParseListLineTable, RefusedLines) {
    // Many of these are accepted forms with one part missing or broken. Those that end right after
    // a field also make the parser look for more where the bytes stop.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"one byte", "-"},
        {"total", "total 12"},
        {"only spaces", "        "},
        {"heading", "Directory DISK$USER:[USER]"},
        {"unix line ending at the time", "-rw-r--r-- 1 u g 5 Mar  4 09:15"},
        {"unix time field too short", "-rw-r--r-- 1 u g 5 Mar  4 915 x"},
        {"unix without a month", "-rw-r--r-- 1 u g 5 Foo  4  2019 x"},
        {"unix dash and spaces", "-          "},
        {"unix empty name", "-rw-r--r-- 1 u g 5 Mar  4  2019 "},
        {"link with empty name", "lrwxrwxrwx 1 u g 5 Mar  4  2019  -> target"},
        {"eplf without a tab", "+r,s42,name"},
        {"eplf empty name", "+r,s42,\t"},
        {"vms with a bad month", "A.TXT;1 1 5-MRZ-2019 12:30:00 x"},
        {"vms empty name", ";1 1 5-MAR-2019 12:30:00 x"},
        {"vms ending at the minutes", "A.TXT;1 1 5-MAR-2019 12:30"},
        {"ms-dos without AM or PM", "01-05-21  12:30  1024 x"},
        {"ms-dos ending at the mark", "01-05-21  12:30AM"},
        {"ms-dos ending at the size", "01-05-21  12:30AM  1024"},
        {"ms-dos folder without a name", "01-05-21  12:30AM  <DIR>   "},
    };
    std::vector<char> storage;
    for (const auto& [label, line] : cases) {
        SCOPED_TRACE(label);
        parse_handle h;
        EXPECT_EQ(parseCopy(h, line, storage), 0);
    }
}

TEST(ParseListLineTable, EveryTruncationOfAnUnderstoodLineStaysInBounds) {
    std::vector<char> storage;
    for (const Case& c : understoodLines()) {
        // Starts with the empty line and stops one byte short of the full line, which the table
        // test covers.
        for (size_t n = 0; n < c.line.size(); ++n) {
            parse_handle h;
            // Either answer is allowed, since a cut inside the name still leaves a valid line:
            // "photos" may become "pho". Only what an accepted line points to is checked.
            if (parseCopy(h, c.line.substr(0, n), storage) == 1) {
                // Whatever was understood points inside the bytes given.
                ASSERT_GE(h.entryName, storage.data()) << c.label << " cut at " << n;
                // Equality is allowed because a name that runs to the end of the line ends exactly
                // one past the last byte.
                ASSERT_LE(h.entryName + h.entryNameLength, storage.data() + storage.size())
                    << c.label << " cut at " << n;
                ASSERT_GT(h.entryNameLength, 0) << c.label << " cut at " << n;
            }
        }
    }
}

TEST(ParseListLineTable, RecordIsClearedOnEveryCall) {
    parse_handle h;
    // The first line, 18 bytes long, fills the identifier, time, size and fetch flag. The refused
    // line that follows uses the same handle, so values left over from the first would show.
    ASSERT_EQ(parseListLine(h, "+i7,m5,r,s42,\tname", 18), 1);
    ASSERT_EQ(parseListLine(h, "total 3", 7), 0);
    EXPECT_EQ(h.entryName, nullptr);
    EXPECT_EQ(h.entryId, nullptr);
    EXPECT_EQ(h.idKind, 0);
    EXPECT_EQ(h.sizeKind, 0);
    EXPECT_EQ(h.entrySize, 0);
    EXPECT_EQ(h.canFetch, 0);
}

TEST(ParseListLineTable, ReadsOnlyTheGivenLength) {
    // The byte after the line belongs to the next line: it must not end up in the name.
    const std::string buffer = "-rw-r--r-- 1 u g 5 Mar  4  2019 firstXYZ";
    parse_handle h;
    // Leaves out the three bytes XYZ, which are still readable memory; a parser running too far
    // would return a longer name without crashing.
    ASSERT_EQ(parseListLine(h, buffer.data(), static_cast<int32_t>(buffer.size() - 3)), 1);
    EXPECT_EQ(nameOf(h), "first");
    // A negative length and a null pointer are refused like a line that is not understood.
    EXPECT_EQ(parseListLine(h, buffer.data(), -1), 0);
    EXPECT_EQ(parseListLine(h, nullptr, 10), 0);
}

TEST(ParseListLineTable, LongNamesReportTheirFullLengthSoCallersSkipThem) {
    for (size_t length : {size_t{1023}, size_t{1024}, size_t{3000}}) {
        const std::string name(length, 'n');
        const std::string line = "-rw-r--r-- 1 u g 5 Mar  4  2019 " + name;
        parse_handle h;
        ASSERT_EQ(parseListLine(h, line.data(), static_cast<int32_t>(line.size())), 1);
        EXPECT_EQ(h.entryNameLength, static_cast<int32_t>(length));
        // The parser accepts a name of any of these lengths and reports it uncut; listNameFits
        // draws the limit, with 1023 bytes fitting and 1024 not. A caller with a fixed buffer must
        // ask it before copying.
        EXPECT_EQ(listNameFits(h), length <= 1023) << length;
    }
}

TEST(ParseListLineTime, FebruaryTwentyNinthWithATime) {
    const std::string line = "-rw-r--r-- 1 u g 5 Feb 29 10:00 leap";
    parse_handle h;
    ASSERT_EQ(parseListLine(h, line.data(), static_cast<int32_t>(line.size())), 1);
    const int y = guessedYear(2, 29);
    const bool leap = year{y}.is_leap();
    // The guessed year need not have a 29 February. In a common year such as 2023 the day rolls
    // over, and 1 March at 10:00 is expected.
    EXPECT_EQ(h.entryTime, localSeconds(y, leap ? 2 : 3, leap ? 29 : 1, 10, 0));
}

TEST(ParseListLineTime, TimeBaseIsTheZoneOffsetOf1970) {
    // The base is what must be added to a local time to get UTC, so its sign is opposite to the
    // offset: an offset of 19800 gives -19800.
    EXPECT_EQ(listTimeBase(), -offsetAt1970());
}

TEST(ParseListLineTime, GuessedDateLiesLessThan350DaysBack) {
    // Whatever the date, the guess is less than 350 days before now and the
    // same day a year earlier is not.
    const int64_t nowLocal = static_cast<int64_t>(std::time(nullptr)) + offsetAt1970();
    for (int m = 0; m < 12; ++m) {
        // The month counts from 0, and day 15 exists in each month, so nothing rolls over. The
        // result is not a year but the start of the day in seconds, in local terms, which is why
        // it is compared with nowLocal.
        const int64_t t = listGuessYear(m, 15);
        SCOPED_TRACE(m);
        EXPECT_LT(nowLocal - t, 350 * 86400);
        const int y = static_cast<int>(year_month_day{floor<days>(sys_seconds{seconds{t}})}.year());
        // Together with the check above this fixes the guess: the chosen year is near enough and
        // the one before it is too far back.
        EXPECT_GE(nowLocal - listDayStart(y - 1, m, 15), 350 * 86400);
    }
}

TEST(ParseListLineHelpers, MonthIndex) {
    // Exactly three letters must match, in any mix of cases. The @ stands just before A in ASCII,
    // so "j@n" catches case folding that also accepts characters next to the letters.
    const std::vector<std::pair<const char*, int>> cases = {
        {"jan", 0}, {"Jan", 0}, {"JAN", 0}, {"jAn", 0}, {"dec", 11}, {"Sep", 8},
        {"Ja", -1}, {"Janu", -1}, {"Mai", -1}, {"j@n", -1}, {"", -1},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(listMonthIndex(text, static_cast<int64_t>(std::strlen(text))), index) << text;
}

TEST(ParseListLineHelpers, DayStartRunsOverMonthsAndYears) {
    struct DayCase {
        int64_t year, month, day, expected;
    };
    // Months count from 0 and days from 1, and both may run over. Month 12 of 2023 is January
    // 2024, month -13 of 2024 is December 2022, and day 0 is the last day of the month before.
    // Years near the 64-bit limits must saturate at the matching end.
    const std::vector<DayCase> cases = {
        {1970, 0, 1, 0},
        {1969, 11, 31, -86400},
        {2023, 12, 1, utcSeconds(2024, 1, 1)},
        {2024, -1, 1, utcSeconds(2023, 12, 1)},
        {2024, -13, 1, utcSeconds(2022, 12, 1)},
        {2023, 1, 29, utcSeconds(2023, 3, 1)},
        {2024, 1, 29, utcSeconds(2024, 2, 29)},
        {2000, 0, 0, utcSeconds(1999, 12, 31)},
        {1600, 1, 29, utcSeconds(1600, 2, 29)},
        {kMax, 0, 1, kMax},
        {kMin, 0, 1, kMin},
        {2000, kMax, kMax, kMax},
    };
    for (const DayCase& c : cases)
        EXPECT_EQ(listDayStart(c.year, c.month, c.day), c.expected) << c.year << "/" << c.month << "/" << c.day;
}

// The time base is computed once per process, so other zones are checked by
// running this executable's table again with TZ set.
TEST(ParseListLineZones, TableHoldsInOtherTimeZones) {
    // The filter below already leaves this test out of the child run; the variable also keeps a
    // child from starting children of its own should the filter be widened.
    if (std::getenv("QUILL_PARSER_ZONE_CHILD") != nullptr) GTEST_SKIP() << "already a zone run";
    // POSIX zone strings, so no zone database is needed: half-hour offsets
    // on both sides of UTC catch a wrong sign or a lost half hour.
    for (const char* zone : {"UTC0", "IST-5:30", "NST3:30"}) {
        // The helper tests are not repeated, as their expected values do not depend on the zone.
        EXPECT_TRUE(quilltest::runTestsInChild("ParseListLineTable.*:ParseListLineTime.*", {"TZ="},
                                               {std::string("TZ=") + zone, "QUILL_PARSER_ZONE_CHILD=1"}))
            << "table fails under TZ=" << zone;
    }
}

}  // namespace
