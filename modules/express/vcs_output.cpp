#include "vcs_output.h"

#include "codec_options.h"
#include "module.h"
#include "task_companion_csv.h"
#include "vcal_writer.h"
#include "velcore.h"
#include "vtodo_writer.h"

namespace {

// With the PRODID every calendar must carry, which readers that check the
// file's structure ask for.
constexpr char kVCalendarHeader[] = "BEGIN:VCALENDAR\nVERSION:1.0\nPRODID:-//Velmora Migrator\n";
constexpr char kTrailer[] = "END:VCALENDAR\n";
// What Evolution writes at the top of a calendar kept in London time.
constexpr char kXimianHeader[] =
    "BEGIN:VCALENDAR\nCALSCALE:GREGORIAN\nPRODID:-//Ximian//NONSGML Evolution Calendar//EN\nVERSION:2.0\n"
    "BEGIN:VTIMEZONE\nTZID:/softwarestudio.org/Olson_20011030_5/Europe/London\n"
    "X-LIC-LOCATION:Europe/London\nBEGIN:DAYLIGHT\nTZOFFSETFROM:+0000\nTZOFFSETTO:+0100\nTZNAME:BST\n"
    "DTSTART:19700329T010000\nRRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\nEND:DAYLIGHT\n"
    "BEGIN:STANDARD\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0000\nTZNAME:GMT\nDTSTART:19701025T020000\n"
    "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\nEND:STANDARD\nEND:VTIMEZONE\n";
// An entry of this type goes to the companion file only.
constexpr int kCompanionOnlyEntry = 1;

// Hands the codec's calendar writer its output file and notes buffer for
// one call.
class CodecOutput {
public:
    CodecOutput(FILE* out, char* notes) : file_(gVCalFile), notes_(gCalNotesBuf) {
        gVCalFile = out;
        gCalNotesBuf = notes;
    }
    ~CodecOutput() {
        gVCalFile = file_;
        gCalNotesBuf = notes_;
    }
    CodecOutput(const CodecOutput&) = delete;
    CodecOutput& operator=(const CodecOutput&) = delete;

private:
    FILE* file_;
    char* notes_;
};

}  // namespace

OutputLayout CalendarFileLayout(const CalendarOutputSwitches& switches) {
    // Under gVCalWrapper each event is a calendar of its own, and the file
    // has no calendar around them.
    if (!switches.ximian && gVCalWrapper) return {};
    OutputLayout layout{switches.ximian ? kXimianHeader : kVCalendarHeader, gVCalWrapper ? "" : "END:VCALENDAR", "", {}};
    if (switches.taskCsv) layout.companionHeader = CompanionCsvHeader();
    return layout;
}

OutputLayout TaskFileLayout() { return {kVCalendarHeader, "END:VCALENDAR", "", {}}; }

int CalendarOutputFile::OpenWith(Kind kind, const std::string& path, const OutputLayout& layout, HeaderMode mode) {
    Close();
    // A calendar's values hold no line end of their own.
    file_.SetRecordLines(RecordLines::Text);
    if (!file_.OpenBlock(path, layout.header, mode, layout.trailer)) return 1;
    kind_ = kind;
    notes_.assign(CAL_NOTES_BUF_MIN, '\0');
    return 0;
}

int CalendarOutputFile::OpenCalendar(const std::string& path, const CalendarOutputSwitches& switches,
                                     HeaderMode header) {
    Close();
    switches_ = switches;
    // The companion file opens first: when it cannot, the calendar file
    // gets no header either. Its lines are appended to those there.
    if (switches.taskCsv) {
        const std::string companion = CompanionCsvPath(path);
        if (!companion_.OpenBlock(companion, CompanionCsvHeader(), HeaderMode::Append)) return 1;
    }
    if (OpenWith(Kind::Calendar, path, CalendarFileLayout(switches), header) != 0) {
        companion_.Close();
        return 1;
    }
    return 0;
}

int CalendarOutputFile::OpenTasks(const std::string& path, HeaderMode header) {
    Close();
    switches_ = {};
    return OpenWith(Kind::Tasks, path, TaskFileLayout(), header);
}

int CalendarOutputFile::WriteEvent(mdat& record, const std::string& workDir) {
    if (kind_ != Kind::Calendar || !file_.IsOpen() || (switches_.taskCsv && !companion_.IsOpen())) {
        com_Log("VL Error: no calendar file is open; \"%s\" is not written", record.ApptTitle);
        return WRITE_ITEM_FAILED;
    }
    if (!file_.PutPendingHeader()) return WRITE_ITEM_FAILED;
    file_.Begin();
    if (!switches_.taskCsv || record.entry_type != kCompanionOnlyEntry) {
        const CodecOutput output(file_.Stream(), notes_.data());
        WriteVCalEvent(&record, workDir.c_str(), -1);
    }
    if (!file_.Commit()) return WRITE_ITEM_FAILED;
    if (!switches_.taskCsv) return WRITE_OK;
    if (!companion_.PutPendingHeader()) {
        file_.Discard();
        return WRITE_ITEM_FAILED;
    }
    // The notes are read afresh: the calendar writer may have left a changed
    // occurrence's notes in the buffer, or not have run at all.
    com_ReadNotes(&record, notes_.data(), notes_.size(), workDir.c_str());
    if (companion_.Put(CompanionCsvLine(record, notes_.data()))) return WRITE_OK;
    file_.Discard();
    return WRITE_ITEM_FAILED;
}

int CalendarOutputFile::WriteTask(mdat& record, const std::string& workDir) {
    if (kind_ != Kind::Tasks || !file_.IsOpen()) {
        com_Log("VL Error: no task file is open; task \"%s\" is not written", record.ApptTitle);
        return WRITE_ITEM_FAILED;
    }
    if (!file_.PutPendingHeader()) return WRITE_ITEM_FAILED;
    file_.Begin();
    if (!WriteVTodo(record, workDir, file_.Stream())) {
        file_.Discard();
        return WRITE_ITEM_FAILED;
    }
    return file_.Commit() ? WRITE_OK : WRITE_ITEM_FAILED;
}

RecordEnds CalendarOutputFile::Ends() const {
    return {file_.End(), companion_.IsOpen() ? companion_.End() : -1};
}

void CalendarOutputFile::DiscardLast() {
    file_.Discard();
    companion_.Discard();
}

bool CalendarOutputFile::Sync() {
    const bool output = file_.Sync();
    return companion_.Sync() && output;
}

int CalendarOutputFile::Close() {
    if (kind_ == Kind::None) return CLOSE_OK;
    bool closed = true;
    // A block whose header never came (no record followed) has no trailer.
    const bool trailer = (kind_ == Kind::Tasks || !gVCalWrapper) && !file_.HeaderPending();
    if (trailer && !file_.Put(kTrailer)) closed = false;
    if (!file_.Close()) closed = false;
    if (!companion_.Close()) closed = false;
    notes_.clear();
    notes_.shrink_to_fit();
    kind_ = Kind::None;
    return closed ? CLOSE_OK : CLOSE_FAILED;
}
