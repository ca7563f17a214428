/*
 * Reads Unison calendar text files and turns each record into a calendar entry on a CalendarRun. A
 * record gathers its S, D, T, G, M and C lines until an empty line, a line beginning with a blank
 * or the file's end, and is finished only when its start is above zero. UnisonReader fills the
 * run's shared record in place, so Reset must clear it before each record and Finish must run
 * before the next Reset. ReadUnisonFile first counts entries with the same framing, then rewinds
 * and reads.
 */
#include "unison_reader.h"

#include "filetime_ticks.h"
#include "reader_text.h"
#include "vcs_attendees.h"
#include "vcs_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <vector>

namespace {

constexpr size_t kTitleMax = 128;
constexpr size_t kLocationMax = 63;
constexpr size_t kOrganizerMax = 250;
constexpr size_t kValueAt = 2;          // "S 100": the value after letter and blank
constexpr size_t kAttendeeNameAt = 8;   // "C [xxx] Name": the name from the ninth character
// Notes of one record stop growing at 1 MiB (1 << 20 bytes); a line that would pass the limit is
// dropped whole.
constexpr size_t kUnisonNotesMax = 1 << 20;
// Starts beyond two centuries are not dates of this format.
constexpr long kStartMaxMinutes = 200L * 366 * 24 * 60;
constexpr int64_t kUnixEpochSeconds = 11644473600LL;  // 1601-01-01 to 1970-01-01

// Returns false only when the file is already at its end; a last line without a newline is still
// returned, and trailing carriage returns are cut, so CRLF and LF files read alike.
bool NextLine(FILE* in, std::string& line) {
    line.clear();
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(in)) line += static_cast<char>(c);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
}

// A Unison file is UTF-8 or in the Windows code page of the machine that
// wrote it, line by line as its editor saved them: every value is read as
// UTF-8 when it is valid UTF-8, else as windows-1252, so a title, a name and
// a note line come out alike.
std::string ValueOf(const std::string& line, size_t at) {
    if (line.size() <= at) return {};
    const std::string value = line.substr(at);
    if (IsUtf8(value.c_str())) return value;
    // Each windows-1252 byte becomes at most three UTF-8 bytes, so three times the length plus the
    // terminator is room enough to convert the value in place.
    std::vector<char> utf8(value.size() * 3 + 1);
    std::memcpy(utf8.data(), value.c_str(), value.size() + 1);
    com_CodepageToWindows(utf8.data(), CP_WINDOWS_1252, CP_UTF8, utf8.size());
    return utf8.data();
}

// Returns 0 for no digits, a negative number, a value past kStartMaxMinutes or a range error;
// strtol stops at the first non-digit, so "100 min" gives 100. A record whose S reads as 0 counts
// as having no start.
long MinutesOf(const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || value < 0 || value > kStartMaxMinutes) return 0;
    return value;
}

bool EndsRecord(const std::string& line) { return line.empty() || line[0] == ' '; }

// The start is local wall time of the machine; the record holds UTC.
FILETIME StartOf(long minutes) {
    // Month and hour stay zero and mktime normalizes day and minute: 2000 minutes gives tm_mday 2
    // and tm_min 560, 09:20 on the second of January; tm_isdst -1 lets mktime decide on daylight
    // saving.
    std::tm wall{};
    wall.tm_year = 1991 - 1900;
    wall.tm_mday = 1 + static_cast<int>(minutes / (24 * 60));
    wall.tm_min = static_cast<int>(minutes % (24 * 60));
    wall.tm_isdst = -1;
    const std::time_t utc = std::mktime(&wall);
    return TicksToFileTime(static_cast<uint64_t>(utc + kUnixEpochSeconds) * kTicksPerSecond);
}

// What a record gathers outside the run's record; start and duration in minutes stay 0 until read.
struct UnisonRecord {
    long start = 0;
    long duration = 0;
    std::string notes;
};

class UnisonReader {
public:
    UnisonReader(CalendarRun& run, const CalendarSwitches& switches)
        : run_(run), switches_(switches), record_(*run.record) {}

    void Read(FILE* in) {
        Reset();
        std::string line;
        bool more = true;
        // A stop asked for by the run ends reading at once, and the record being read is then not
        // finished.
        while (more && !run_.stopped) {
            more = NextLine(in, line);
            if (!more || EndsRecord(line)) {
                // Only a record with a start above zero is handed on; Reset then clears the run's
                // record and the gathered fields for the next one.
                if (current_.start > 0) Finish();
                Reset();
                continue;
            }
            Take(line);
        }
        com_Deallocate(&record_, run_.workDir.c_str());
    }

private:
    void Reset() {
        com_ResetObject(&record_);
        record_.ObjectType = OBJ_APPT;
        current_ = UnisonRecord{};
    }

    void Take(const std::string& line) {
        const std::string value = ValueOf(line, kValueAt);
        // line[0] exists because Take only sees lines EndsRecord did not accept, which are never
        // empty. A later S or D line replaces an earlier one.
        switch (line[0]) {
            case 'S': current_.start = MinutesOf(value); break;
            case 'D': current_.duration = MinutesOf(value); break;
            case 'T': VcsCopy(record_.ApptTitle, sizeof record_.ApptTitle, value, kTitleMax); break;
            case 'G': VcsCopy(record_.Location, sizeof record_.Location, value, kLocationMax); break;
            case 'M': VcsCopy(record_.Organizer, sizeof record_.Organizer, value, kOrganizerMax); break;
            case 'C':
                // The attendee's name starts after "C [xxx] ": for "C [abc] Ann" the value is
                // "[abc] Ann" and the name read from position 8 is "Ann".
                if (!value.empty() && value[0] == '[') {
                    VcsAddAttendee(record_, ValueOf(line, kAttendeeNameAt), "", false, RESP_NONE, RECIP_TO,
                                   switches_.vcs, "");
                } else if (current_.notes.size() + value.size() + 2 <= kUnisonNotesMax) {
                    current_.notes += value;
                    current_.notes += "\r\n";
                }
                break;
            default: break;
        }
    }

    // Every check that can reject the entry reports its reason and returns before output; notes
    // are written only once the range check has passed.
    void Finish() {
        record_.StartDate = StartOf(current_.start);
        record_.EndDate = record_.StartDate;
        com_OffsetFileTimeVal(&record_.EndDate, static_cast<int>(current_.duration));
        const bool early = switches_.upcomingOnly &&
                           FileTimeTicks(record_.StartDate) < FileTimeTicks(switches_.logonTime);
        // With upcomingOnly, an entry starting before the logon time is reported out of range, as
        // is one com_Check_MaxCalDate rejects.
        if (early || com_Check_MaxCalDate(&record_.StartDate) == 0) {
            run_.Report(ITEM_OUT_OF_RANGE);
            return;
        }
        com_OffsetFileTime(&record_.StartDate);
        com_OffsetFileTime(&record_.EndDate);
        if (!current_.notes.empty()) com_WriteNotes(&record_, current_.notes.c_str(), run_.workDir.c_str());
        com_AddrCharConvert(&record_);
        if (CalendarIsDuplicate(record_, run_.workDir, DUP_ASK, "Calendar")) {
            run_.Report(ITEM_DUPLICATE);
            return;
        }
        if (com_AttachSize(&record_, run_.workDir.c_str(), 0, switches_.maxAttachKb) < 0) {
            run_.Report(ITEM_SKIPPED);
            return;
        }
        com_AddressTranslate(&record_);
        run_.Settle(run_.outputMsg(&record_, "", run_.workDir.c_str(), run_.itemCount + 1), "Calendar");
        com_Pause(20);
    }

    CalendarRun& run_;
    const CalendarSwitches& switches_;
    mdat& record_;
    UnisonRecord current_;
};

}  // namespace

// Frames records as Read does and keeps the last S value of each, so it counts the records Read
// would pass to Finish, before Finish's own checks.
int CountUnisonEntries(FILE* in) {
    int count = 0;
    long start = 0;
    std::string line;
    bool more = true;
    while (more) {
        more = NextLine(in, line);
        if (!more || EndsRecord(line)) {
            if (start > 0) ++count;
            start = 0;
        } else if (line[0] == 'S') {
            start = MinutesOf(ValueOf(line, kValueAt));
        }
    }
    return count;
}

// Whether the file begins, past a byte order mark and blank space, with
// "BEGIN:VCALENDAR": an iCalendar file saved under a ".txt" name.
bool BeginsAsICalendar(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    char head[64] = {};
    const size_t got = std::fread(head, 1, sizeof head - 1, in);
    std::fclose(in);
    // head holds a zero after the bytes read, so blank space filling all 63 bytes ends at that
    // zero and the test fails.
    size_t at = got >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) ++at;
    return strncasecmp(head + at, "BEGIN:VCALENDAR", 15) == 0;
}

bool IsUnisonFile(const std::string& path) {
    const size_t nameStart = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot in a folder name, as in "exports.txt.d/notes", lies before the last separator and
    // gives no extension.
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return false;
    return strcasecmp(path.c_str() + dot, ".txt") == 0 && !BeginsAsICalendar(path);
}

int CountUnisonEntries(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return 0;
    const int count = CountUnisonEntries(in);
    std::fclose(in);
    return count;
}

bool ReadUnisonFile(const std::string& path, CalendarRun& run, const CalendarSwitches& switches) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        com_Log("VL Warning: fopen on file %s, error %d", path.c_str(), errno);
        return false;
    }
    com_Log("Opened Unison file %s", path.c_str());
    // A text file of no Unison record (an iCalendar file whose first line
    // is damaged, notes) would end as an empty calendar without a word.
    if (CountUnisonEntries(in) == 0) com_Log("VL Warning: no Unison entry was found in %s", path.c_str());
    // Counting read the file to its end; without the rewind Read would see no line.
    std::rewind(in);
    UnisonReader(run, switches).Read(in);
    std::fclose(in);
    return true;
}
