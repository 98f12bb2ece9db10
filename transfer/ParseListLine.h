#pragma once
#include <cstddef>
#include <cstdint>

// Parser for one line of a directory listing, as FTP, FTPS and SFTP servers
// write them. Understands four forms: EPLF ("+facts<TAB>name"), the UNIX long
// listing, VMS ("NAME.EXT;1 ...") and MS-DOS ("MM-DD-YY  hh:mmAM  <DIR> name").
// Lines it does not understand (totals, headings, blank lines) are refused.
//
// The parser keeps no state between lines except two values computed once per
// process (the time base and the current year); it is safe to call from
// several threads at once. It never allocates and never reads past the given
// length: the line need not be NUL-terminated.

// The record filled by one call. The name and the identifier point into the
// caller's line and are not NUL-terminated: copy what you keep before the line
// buffer is reused.
struct parse_handle {
    const char* entryName = nullptr;
    int32_t entryNameLength = 0;
    int32_t isHidden = 0;   // 1 when the UNIX permissions are "d--x--x--x" or "----------"
    int32_t canEnter = 0;   // folders and links
    int32_t canFetch = 0;   // files and links
    int32_t sizeKind = 0;   // 0 no size given, 1 size in bytes
    int64_t entrySize = 0;  // 0 when no size was given
    int32_t timeKind = 0;   // 0 none, 1 exact seconds, 2 date and minute, 3 date only
    int64_t entryTime = 0;  // seconds since 1970-01-01 00:00 UTC
    int32_t idKind = 0;     // 0 none, 1 an identifier was given (EPLF)
    const char* entryId = nullptr;
    int32_t entryIdLength = 0;
};

// Longest listed name a caller keeps. The parser reports a name's full length;
// a caller skips an entry whose entryNameLength is above this rather than
// cutting the name, so that no later command acts on another file.
inline constexpr int32_t kListNameMaxLength = 1023;

inline bool listNameFits(const parse_handle& handle) {
    return handle.entryNameLength > 0 && handle.entryNameLength <= kListNameMaxLength;
}

// Parses one listing line of `length` bytes (no line end). Answers 1 when the
// line was understood and `handle` filled, 0 otherwise (the record is then not
// to be used). The record is cleared at the start of every call. A line whose
// name would be empty is refused.
//
// Numbers are read digit by digit and saturate at the limits of int64_t
// instead of overflowing: a size of twenty nines reads as INT64_MAX, and
// times beyond the representable range saturate the same way.
//
// Dates and times written in a line are taken as the device's local time with
// the zone's offset of 1970 (the time base); a time of day is listed as written.
int parseListLine(parse_handle& handle, const char* line, int32_t length);

// Helpers of the parser, public for callers and tests.

// Minus the offset of local time from UTC at the instant 0; computed once.
int64_t listTimeBase();

// Month index 0..11 of a three-byte month name in any letter case, or -1.
int listMonthIndex(const char* field, int64_t length);

// Seconds from 1970-01-01 to 00:00 of the given day (month 0..11) in the
// proleptic Gregorian calendar. Months and days outside their range run into
// the neighbouring years and months. Saturates at the int64_t limits.
int64_t listDayStart(int64_t year, int64_t month, int64_t day);

// For a date listed without a year: 00:00 of that day in the first year, from
// last year on, that lies less than 350 days before now (local); 0 when none.
int64_t listGuessYear(int64_t month, int64_t day);

// As many entries as one FTP or SFTP listing keeps, the cloud listings' bound
// as well: a server that sends more fails the listing instead of growing it
// without end. Tests lower it to reach it quickly.
inline constexpr size_t kMaxListEntries = 1000000;
// The bound of the current owner.
struct ListEntryLimit;
size_t maxListEntries();
void setMaxListEntries(size_t count);
