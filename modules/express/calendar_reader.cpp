#include "calendar_reader.h"

#include "caldav_listing.h"
#include "calendar_extra_occurrences.h"
#include "calendar_download.h"
#include "calendar_file.h"
#include "entry_count.h"
#include "filetime_ticks.h"
#include "repeat_rule_fit.h"
#include "series_table.h"
#include "source_files.h"
#include "unison_reader.h"
#include "vcs_dates.h"
#include "vcs_rules.h"
#include "vcs_text.h"
#include "velcore.h"
#include "whole_days.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr int kWeekMinutes = 10080;
constexpr int kDayMinutes = 1440;
constexpr char kCalendarKey[] = "Calendar";
// The target system of calendar files, whose writer keeps a repeat rule as
// it was read.
constexpr int kCalendarFileSystem = 16;
// Notes keeps each occurrence's instant, not a zone rule.
constexpr int kNotesSystem = 5;
constexpr size_t kZoneBlockCap = 16384;

uint64_t Ticks(const FILETIME& date) { return FileTimeTicks(date); }

class CalendarFileReader {
public:
    CalendarFileReader(CalendarRun& run, const CalendarSwitches& switches, int& entriesRead,
                       int& lateMainEntries)
        : run_(run), switches_(switches), record_(*run.record), entriesRead_(entriesRead),
          lateMainEntries_(lateMainEntries) {}

    // False when the file could not be opened.
    bool Read(const std::string& path) {
        settings_ = switches_.vcs;
        file_ = VcsFileState{};
        series_ = SeriesTable{};
        FILE* in = nullptr;
        switch (OpenCalendarFile(path, "opened VCS calendar file", run_, settings_, file_, &in)) {
            case CalendarFileOpen::CannotOpen: return false;
            case CalendarFileOpen::NoCalendar: return true;
            case CalendarFileOpen::Ok: break;
        }
        VcsLineReader reader(in, settings_);
        FirstPass(reader);
        ReportFileDamage(path, file_, reader, run_);
        if (!run_.stopped) SecondPass(reader);
        // The second pass reads entries again: what it meets was told above.
        file_.Damage.clear();
        com_Deallocate(&record_, run_.workDir.c_str());
        std::fclose(in);
        return true;
    }

private:
    bool Parse(VcsLineReader& reader, bool firstPass) {
        com_ResetObject(&record_);
        record_.ObjectType = OBJ_APPT;
        file_.ExDates.clear();
        file_.ExDateZone.clear();
        if (parse_vcs_entry(reader, &record_, run_.workDir.c_str(), entry_, file_, settings_, firstPass) != 0)
            return false;
        record_.ObjectType = OBJ_APPT;
        return true;
    }

    void LogEntry() {
        if (!settings_.debug) return;
        char start[32];
        com_FileTimeToText(&record_.StartDate, start, sizeof start);
        com_Log("debug: return from parse_vcs_entry: ret=%d, title=%s, date=%s, recur=%d, reminder=%d, "
                "freetime=%d, Organizer=%s <%s>, attendees=%d, UID=%s, FUID=%s",
                0, record_.ApptTitle, start, record_.Recur_Type, record_.Reminder, record_.freetime,
                record_.Organizer, record_.OrganizerEmail, record_.nrecip, entry_.Uid.c_str(),
                entry_.Fuid.c_str());
    }

    // Reports an entry that goes no further; true.
    bool Refused(int status) {
        run_.Report(status);
        return true;
    }

    bool ProducerAccepted() const {
        const std::string& prefix = switches_.prodidPrefix;
        return prefix.empty() ||
               (entry_.Prodid.size() >= prefix.size() &&
                strncasecmp(entry_.Prodid.c_str(), prefix.c_str(), prefix.size()) == 0);
    }

    bool OwnerDeclined() const {
        const std::string& owner = settings_.owner;
        if (owner.empty()) return false;
        for (int i = 0; i < record_.nrecip; ++i) {
            const mdat_recip* recip = record_.RecipList[i];
            if (!recip || (owner != recip->RecipName && owner != recip->RecipEmail)) continue;
            return recip->RecipStatus == RESP_DECLINED;
        }
        return false;
    }

    // Skips and their reports; true when the entry goes no further.
    bool Skipped() {
        if (switches_.ownerOnly && !record_.IsOrganizer) {
            com_Log("VL Warning: skipping non-owner event");
            return Refused(ITEM_SKIPPED);
        }
        if (!ProducerAccepted()) {
            com_Log("VL Warning: skipping PRODID %s", entry_.Prodid.c_str());
            return Refused(ITEM_SKIPPED);
        }
        if (OwnerDeclined()) {
            com_Log("VL Warning: skipping owner declined event");
            return Refused(ITEM_SKIPPED);
        }
        if (entry_.TodoMarker == kVcsTodo) {
            com_Log("VL Warning: skipping VTODO");
            return Refused(ITEM_SKIPPED);
        }
        if (settings_.zelt) VcsDetectAllDay(record_, entry_.MAlarm, entry_.MAlarmTime, settings_);
        return false;
    }

    // An entry of a series: held back for the second pass. True when taken.
    bool HeldInSeries(off_t offset, bool cancelled) {
        if (switches_.seriesIdIgnored) entry_.Fuid.clear();
        if (entry_.Fuid.empty()) return false;
        const bool changedOccurrence = !com_DateIsNull(&entry_.RecurrenceId);
        Series* series = series_.Find(entry_.Fuid);
        if (!series) {
            series = series_.Open(entry_.Fuid);
            if (!series) return false;
        }
        if (!changedOccurrence) {
            // The main entry; met after a changed occurrence it still leads.
            if (!series->occurrences.empty() && !series->hasMain) ++lateMainEntries_;
            series->offset = offset;
            series->hasMain = true;
            series->recurType = record_.Recur_Type;
            return true;
        }
        if (series->occurrences.size() >= SeriesTable::kMaxOccurrences) return false;
        SeriesOccurrence occurrence;
        occurrence.type = cancelled ? BO_DELETED : BO_CHANGED;
        occurrence.start = record_.StartDate;
        occurrence.end = record_.EndDate;
        occurrence.first = entry_.RecurrenceId;
        occurrence.offset = offset;
        occurrence.title = record_.ApptTitle;
        occurrence.location = record_.Location;
        series->occurrences.push_back(occurrence);
        series->recurType = record_.Recur_Type;
        char when[32] = "";
        com_FileTimeToText(&entry_.RecurrenceId, when, sizeof when);
        com_Log("VL Info: the %s occurrence of %s goes with its series; it counts as skipped here",
                cancelled ? "cancelled" : "changed", when);
        run_.Report(ITEM_SKIPPED);
        return true;
    }

    // A recurring entry whose series id was ignored: it still leads a series.
    bool HeldAsSeries(off_t offset) {
        if (record_.Recur_Type == RECUR_NONE || !entry_.Fuid.empty()) return false;
        Series* series = series_.Find(entry_.Uid);
        if (series) {
            ++lateMainEntries_;
        } else {
            series = series_.Open(entry_.Uid);
            if (!series) return false;
        }
        series->offset = offset;
        series->hasMain = true;
        series->recurType = record_.Recur_Type;
        run_.Report(ITEM_SKIPPED);
        return true;
    }

    void CompleteDates() {
        if (com_DateIsNull(&record_.EndDate)) {
            record_.EndDate = record_.StartDate;
            com_OffsetFileTimeVal(&record_.EndDate, kDayMinutes);
        }
        ApplyReminder(record_, entry_.MAlarm, entry_.MAlarmTime, switches_);
        if (entry_.TodoAlarm) record_.ApptType = APPT_REMINDER;
    }

    // Hands the record on; reports it. With /D179 a series goes on as its
    // single occurrences. held: the store of migrated items holds the record
    // (a re-run), whose occurrences of their own may not all be written yet.
    void Output(bool held) {
        const std::vector<FILETIME> extra = ExtraOccurrences(record_, entry_, settings_, file_.Zones);
        if (held && extra.empty()) {
            Refused(ITEM_DUPLICATE);
            return;
        }
        com_AttachSize(&record_, run_.workDir.c_str(), 0, switches_.maxAttachKb);
        com_AddressTranslate(&record_);
        const int breakouts = record_.breakouts;
        record_.breakouts = SetApartChangesOf(record_, extra);
        own_ = OwnRecords{};
        int answer = WRITE_OK;
        if (!held) {
            TellRuleNotHeld();
            TellZoneNotHeld();
        }
        if (held) {
            ++own_.held;  // only what the record does not hold goes on
        } else if (switches_.expandSeries && record_.Recur_Type != RECUR_NONE) {
            answer = OutputExpanded();
        } else {
            ++own_.written;
            answer = run_.outputMsg(&record_, "", run_.workDir.c_str(), entriesRead_);
        }
        if (answer != OUTPUT_STOP_JOB && answer != OUTPUT_NOT_WRITTEN)
            answer = OutputExtraOccurrences(answer, extra, breakouts);
        record_.breakouts = breakouts;
        if (own_.written == 0 && own_.held > 0 && entry_.Damage.empty())
            Refused(ITEM_DUPLICATE);
        else
            run_.Settle(answer, kCalendarKey, !entry_.Damage.empty());
        com_Pause(20);
    }

    // A rule the record's pattern cannot hold is written as the pattern
    // reads it into every target but a calendar file, which keeps the rule.
    void TellRuleNotHeld() const {
        if (record_.Recur_Type == RECUR_NONE || switches_.targetSystem == kCalendarFileSystem) return;
        const std::string reading = PatternReadingOfRule(record_.RRuleText, record_);
        if (!reading.empty())
            com_Log("VL Warning: recurring entry '%s': its rule %s has no pattern form; written as %s",
                    record_.ApptTitle, record_.RRuleText, reading.c_str());
    }

    // A series over a change of its zone's rules (Mexico City's end of
    // daylight time in 2022) keeps each year's instants in a calendar file
    // and in Notes; every other target holds one rule of the zone, its
    // start's, and is told so.
    void TellZoneNotHeld() const {
        if (record_.Recur_Type == RECUR_NONE || !record_.TimeZoneName[0] ||
            switches_.targetSystem == kCalendarFileSystem || switches_.targetSystem == kNotesSystem)
            return;
        FILETIME from{}, until{};
        com_ZoneSpanOf(&record_, &from, &until);
        std::string first(kZoneBlockCap, '\0'), span(kZoneBlockCap, '\0');
        char tzid[256] = "";
        if (!com_GetVTimeZoneAt(record_.TimeZoneName, &from, first.data(), first.size(), tzid, sizeof tzid) ||
            !com_GetVTimeZoneSpan(record_.TimeZoneName, &from, &until, span.data(), span.size(), tzid, sizeof tzid) ||
            std::strcmp(first.c_str(), span.c_str()) == 0)
            return;
        com_Log("VL Warning: recurring entry '%s': its zone %s changed its rules within the series; written with "
                "the rule of %d",
                record_.ApptTitle, record_.TimeZoneName, VcsCivilOf(from, 0).Year);
    }

    // A record of its own made from the entry for one of its occurrences (a
    // date its rule cannot hold, one of an expanded series, a changed one
    // whose series never came): it takes the entry's UID with the
    // occurrence's first start (its RECURRENCE-ID: a day's date, else the
    // time in UTC), as its UID and UNID, so that its key differs from the
    // series' and every other occurrence's and is the same on every run.
    void TakeOwnUid(const char* uid, const FILETIME& first) {
        if (!uid[0] || com_DateIsNull(&first)) return;
        char own[sizeof record_.MessageId];
        if (IsWholeDay(record_)) {
            const VcsLocalTime day = VcsLocalOf(first, record_, settings_, &file_.Zones);
            std::snprintf(own, sizeof own, "%.100s-%04d%02d%02d", uid, day.Year, day.Month, day.Day);
        } else {
            const VcsLocalTime time = VcsCivilOf(first, 0);
            std::snprintf(own, sizeof own, "%.100s-%04d%02d%02dT%02d%02d00Z", uid, time.Year, time.Month,
                          time.Day, time.Hour, time.Minute);
        }
        VcsCopy(record_.MessageId, sizeof record_.MessageId, own, sizeof record_.MessageId - 1);
        VcsCopy(record_.UNID, sizeof record_.UNID, own, sizeof record_.UNID - 1);
    }

    // Hands on one record of its own, asked about under its own identity: a
    // re-run writes the ones an earlier run did not, and only those.
    int OutputOwnRecord() {
        if (CalendarIsDuplicate(record_, run_.workDir, DUP_ASK, kCalendarKey, true)) {
            ++own_.held;
            return WRITE_OK;
        }
        ++own_.written;
        return run_.outputMsg(&record_, "", run_.workDir.c_str(), entriesRead_);
    }

    // The series as its single occurrences (/D179), each a record of its
    // own; the first that is not written is the answer.
    int OutputExpanded() {
        const int weekday = VcsLocalOf(record_.StartDate, record_, settings_, &file_.Zones).Weekday;
        char uid[sizeof record_.MessageId], unid[sizeof record_.UNID];
        std::memcpy(uid, record_.MessageId, sizeof uid);
        std::memcpy(unid, record_.UNID, sizeof unid);
        expanding_ = this;
        expandedAnswer_ = WRITE_OK;
        seriesUid_ = uid;
        changes_.clear();
        for (int b = 0; b < record_.breakouts; ++b)
            if (const mdat_breakout* change = record_.BreakoutList[b]; change && change->BoType == BO_CHANGED)
                changes_.push_back(*change);
        int answer = com_ExpandRecur(&record_, &CalendarFileReader::OutputOccurrence,
                                     switches_.upcomingOnly ? 1 : 0, &entriesRead_, weekday, run_.workDir.c_str());
        expanding_ = nullptr;
        std::memcpy(record_.MessageId, uid, sizeof uid);
        std::memcpy(record_.UNID, unid, sizeof unid);
        if (answer != OUTPUT_STOP_JOB) answer = expandedAnswer_;
        return answer;
    }

    // One occurrence of the series com_ExpandRecur hands back: a changed
    // one is known by its new times, the others by their start.
    static int OutputOccurrence(mdat* record, const char*, const char*, int) {
        CalendarFileReader& reader = *expanding_;
        FILETIME first = record->StartDate;
        for (const mdat_breakout& change : reader.changes_)
            if (Ticks(change.BoStart) == Ticks(record->StartDate) && Ticks(change.BoEnd) == Ticks(record->EndDate))
                first = change.BoOrig;
        reader.TakeOwnUid(reader.seriesUid_.c_str(), first);
        const int answer = reader.OutputOwnRecord();
        if (reader.expandedAnswer_ == WRITE_OK && (answer == OUTPUT_NOT_WRITTEN || answer == OUTPUT_STOP_JOB))
            reader.expandedAnswer_ = answer;
        return answer;
    }

    // Occurrences the record's rule cannot hold go on as records of their
    // own, each a copy of the entry at its start, or as changed when a
    // breakout set apart behind the series' (up to Breakouts) changes it.
    // One not written leaves the entry unreported as converted, for a later
    // run, which writes what is missing.
    int OutputExtraOccurrences(int answer, const std::vector<FILETIME>& extra, int breakouts) {
        if (extra.empty()) return answer;
        com_Log("VL Warning: calendar entry %s: %d occurrences its repeat rule cannot hold (RDATE, a further "
                "RRULE) written as entries of their own",
                record_.ApptTitle, static_cast<int>(extra.size()));
        const short type = record_.Recur_Type;
        const int seriesBreakouts = record_.breakouts;
        const FILETIME start = record_.StartDate, end = record_.EndDate;
        const int minutes = com_FTDifference(&start, &end);
        char uid[sizeof record_.MessageId], unid[sizeof record_.UNID];
        std::memcpy(uid, record_.MessageId, sizeof uid);
        std::memcpy(unid, record_.UNID, sizeof unid);
        record_.Recur_Type = RECUR_NONE;
        record_.breakouts = 0;
        const std::string title = record_.ApptTitle, location = record_.Location;
        for (const FILETIME& at : extra) {
            TakeOwnUid(uid, at);
            record_.StartDate = record_.EndDate = at;
            com_OffsetFileTimeVal(&record_.EndDate, minutes);
            for (int b = seriesBreakouts; b < breakouts; ++b) {
                const mdat_breakout& change = *record_.BreakoutList[b];
                if (FileTimeTicks(change.BoOrig) != FileTimeTicks(at)) continue;
                record_.StartDate = change.BoStart;
                record_.EndDate = change.BoEnd;
                if (change.BoSubject[0]) VcsCopy(record_.ApptTitle, sizeof record_.ApptTitle, change.BoSubject, 255);
                if (change.BoLocation[0]) VcsCopy(record_.Location, sizeof record_.Location, change.BoLocation, 255);
            }
            const int written = OutputOwnRecord();
            VcsCopy(record_.ApptTitle, sizeof record_.ApptTitle, title, sizeof record_.ApptTitle - 1);
            VcsCopy(record_.Location, sizeof record_.Location, location, sizeof record_.Location - 1);
            if (written == OUTPUT_STOP_JOB || written == OUTPUT_NOT_WRITTEN) {
                answer = written;
                break;
            }
        }
        record_.Recur_Type = type;
        record_.breakouts = seriesBreakouts;
        record_.StartDate = start;
        record_.EndDate = end;
        std::memcpy(record_.MessageId, uid, sizeof uid);
        std::memcpy(record_.UNID, unid, sizeof unid);
        return answer;
    }

    void Prepare() {
        com_AddrCharConvert(&record_);
        ++entriesRead_;
        if (!entry_.Notes.empty()) com_WriteNotes(&record_, entry_.Notes.c_str(), run_.workDir.c_str());
    }

    // Date range and search filters, then the store of migrated items:
    // the entry is handed on unless a filter refused it.
    void OutputSelected() {
        if (com_Check_MaxCalDate(&record_.StartDate) == 0) {
            Refused(ITEM_OUT_OF_RANGE);
            return;
        }
        if (!com_SearchMsg(&record_, run_.workDir.c_str(), "", "", "")) {
            Refused(ITEM_SKIPPED);
            return;
        }
        Output(CalendarIsDuplicate(record_, run_.workDir, DUP_ASK, kCalendarKey) != 0);
    }

    // A damaged entry goes on as far as it was read, as a failed item: it
    // joins no series and passes no filter that would report it as anything
    // else. One without a start has no place to go.
    void OutputDamaged() {
        if (com_DateIsNull(&record_.StartDate)) {
            com_Log("VL Error: calendar entry %s (%s): %s; it is not handed on", entry_.Uid.c_str(),
                    record_.ApptTitle, entry_.Damage.c_str());
            run_.Report(ITEM_FAILED);
            return;
        }
        com_Log("VL Error: calendar entry %s (%s): %s; what was read of it is handed on, the rest is lost",
                entry_.Uid.c_str(), record_.ApptTitle, entry_.Damage.c_str());
        CompleteDates();
        if (record_.nrecip > 0 && record_.ApptType != APPT_ALLDAY) record_.ApptType = APPT_MEETING;
        Prepare();
        if (com_Check_MaxCalDate(&record_.StartDate) == 0 ||
            CalendarIsDuplicate(record_, run_.workDir, DUP_ASK, kCalendarKey))
            run_.Report(ITEM_FAILED);
        else
            Output(false);
    }

    void FirstPass(VcsLineReader& reader) {
        while (!run_.stopped) {
            const off_t offset = reader.Offset();
            if (!Parse(reader, true)) break;
            LogEntry();
            if (!entry_.Damage.empty()) {
                OutputDamaged();
                continue;
            }
            const bool cancelled = entry_.TodoMarker == kVcsCancelled;
            if (cancelled) entry_.TodoMarker = 0;
            if (Skipped() || HeldInSeries(offset, cancelled)) continue;
            if (switches_.upcomingOnly && Ticks(record_.StartDate) < Ticks(switches_.logonTime)) {
                com_Log("VL Warning: skipping entry on date");
                run_.Report(ITEM_OUT_OF_RANGE);
                continue;
            }
            if (com_Check_MaxCalDate(&record_.StartDate) == 0) {
                run_.Report(ITEM_OUT_OF_RANGE);
                continue;
            }
            if (HeldAsSeries(offset)) continue;
            CompleteDates();
            if (record_.nrecip > 0 && record_.ApptType != APPT_ALLDAY) record_.ApptType = APPT_MEETING;
            Prepare();
            OutputSelected();
        }
    }

    // Deleted occurrences of the main entry's EXDATE values, in the zone
    // they name, unless a changed occurrence replaces them.
    void AddExDates(const Series& series) {
        std::string values = file_.ExDates;
        for (char& c : values)
            if (c == ',') c = ';';
        size_t at = 0;
        while (at < values.size() && record_.breakouts < MAX_BREAKOUTS) {
            size_t end = values.find(';', at);
            if (end == std::string::npos) end = values.size();
            const std::string value = VcsTrim(values.substr(at, end - at));
            at = end + 1;
            if (value.empty()) continue;
            const std::string text =
                file_.ExDateZone.empty() ? ":" + value : ";TZID=\"" + file_.ExDateZone + "\":" + value;
            FILETIME date{};
            const bool dateOnly = VcsDecodeDate(text.c_str(), settings_, file_.Zones, date) == 1;
            if (com_DateIsNull(&date)) continue;
            if (dateOnly && !IsWholeDay(record_)) date = OccurrenceOnDate(date);
            bool replaced = false;
            for (const SeriesOccurrence& occurrence : series.occurrences)
                if (occurrence.type == BO_CHANGED && Ticks(occurrence.first) == Ticks(date)) replaced = true;
            if (replaced) continue;
            mdat_breakout* breakout = com_AllocBreakout(&record_);
            if (!breakout) break;
            breakout->BoType = BO_DELETED;
            breakout->BoOrig = date;
            ++record_.breakouts;
        }
    }

    // A date-only EXDATE of a timed series takes out the occurrence on that
    // date: the series' time of day there, in the series' zone.
    FILETIME OccurrenceOnDate(const FILETIME& midnight) const {
        const int machine = -settings_.machineBias - (com_DateIsDST(&midnight, nullptr) ? settings_.daylightBias : 0);
        const VcsLocalTime day = VcsCivilOf(midnight, machine);
        const VcsLocalTime start = VcsLocalOf(record_.StartDate, record_, settings_, &file_.Zones);
        FILETIME wall{};
        if (!com_Create_FileTime(day.Month, day.Day, day.Year, start.Hour, start.Minute, 0, &wall)) return midnight;
        // The offset at the wall time read as UTC is a first guess; the one at
        // that guess is the zone's offset there.
        FILETIME guess = wall, utc = wall;
        com_OffsetFileTimeVal(&guess, -VcsLocalOffset(wall, record_, settings_, &file_.Zones));
        com_OffsetFileTimeVal(&utc, -VcsLocalOffset(guess, record_, settings_, &file_.Zones));
        return utc;
    }

    void AddOccurrences(const Series& series) {
        for (const SeriesOccurrence& occurrence : series.occurrences) {
            if (record_.breakouts >= MAX_BREAKOUTS) break;
            mdat_breakout* breakout = com_AllocBreakout(&record_);
            if (!breakout) break;
            breakout->BoType = occurrence.type;
            breakout->BoOrig = occurrence.first;
            breakout->BoStart = occurrence.start;
            breakout->BoEnd = occurrence.end;
            VcsCopy(breakout->BoSubject, sizeof breakout->BoSubject, occurrence.title, sizeof breakout->BoSubject - 1);
            VcsCopy(breakout->BoLocation, sizeof breakout->BoLocation, occurrence.location,
                    sizeof breakout->BoLocation - 1);
            ++record_.breakouts;
        }
    }

    // A series longer than a week per occurrence ends on its start day (or
    // the next) at the end's time of day.
    void ShortenLongOccurrence() {
        if (record_.Recur_Type == RECUR_NONE) return;
        const uint64_t start = Ticks(record_.StartDate);
        const uint64_t end = Ticks(record_.EndDate);
        const uint64_t minute = 60 * kTicksPerSecond;
        if (end <= start + kWeekMinutes * minute) return;
        const uint64_t day = kDayMinutes * minute;
        uint64_t moved = start - start % day + end % day;
        if (end % day < start % day) moved += day;
        record_.EndDate = TicksToFileTime(moved);
    }

    // One entry of the second pass: a series' main entry with its
    // occurrences, or a changed occurrence whose series never came.
    void OutputHeld(const Series& series, off_t offset, bool withOccurrences, VcsLineReader& reader) {
        if (!reader.Seek(offset) || !Parse(reader, false)) {
            com_Log("VL Warning: recurring event %s could not be read again", series.uid.c_str());
            return;
        }
        if (settings_.logTitles) com_Log("Recurring event: %s, UID=%s", record_.ApptTitle, entry_.Uid.c_str());
        if (!ProducerAccepted()) return;
        if (settings_.zelt && entry_.TodoMarker != kVcsTodo)
            VcsDetectAllDay(record_, entry_.MAlarm, entry_.MAlarmTime, settings_);
        ShortenLongOccurrence();
        CompleteDates();
        if (withOccurrences) {
            AddOccurrences(series);
            AddExDates(series);
        } else {
            // Beside the other changed occurrences of its series, each an
            // entry of its own too.
            char uid[sizeof record_.MessageId];
            std::memcpy(uid, record_.MessageId, sizeof uid);
            TakeOwnUid(uid, entry_.RecurrenceId);
        }
        Prepare();
        OutputSelected();
    }

    void SecondPass(VcsLineReader& reader) {
        com_Log("Processing recurring events, nRules=%d", static_cast<int>(series_.All().size()));
        for (const Series& series : series_.All()) {
            if (run_.stopped) break;
            if (series.hasMain) {
                OutputHeld(series, series.offset, true, reader);
                continue;
            }
            // Nothing is lost: without their main entry the changed
            // occurrences go on as entries of their own.
            com_Log("VL Warning: recurring event %s has changed occurrences but no main entry",
                    series.uid.c_str());
            for (const SeriesOccurrence& occurrence : series.occurrences) {
                if (run_.stopped) break;
                if (occurrence.type == BO_DELETED) continue;
                OutputHeld(series, occurrence.offset, false, reader);
            }
        }
    }

    CalendarRun& run_;
    const CalendarSwitches& switches_;
    mdat& record_;
    int& entriesRead_;
    int& lateMainEntries_;
    VcsSettings settings_;
    VcsFileState file_;
    VcsEntry entry_;
    SeriesTable series_;

    // The records one entry went on as: those written now, and those the
    // store of migrated items held already.
    struct OwnRecords {
        int written = 0;
        int held = 0;
    } own_;
    // While com_ExpandRecur hands a series back occurrence by occurrence
    // (velcore calls back on the reading thread): its reader, the series'
    // UID and changed occurrences, and the first answer that was no write.
    static inline thread_local CalendarFileReader* expanding_ = nullptr;
    std::string seriesUid_;
    std::vector<mdat_breakout> changes_;
    int expandedAnswer_ = WRITE_OK;
};

std::vector<std::string> ReadCalDavList(const std::string& listPath, bool debug) {
    if (debug) com_Log("debug: opening list of .ics files %s", listPath.c_str());
    std::vector<std::string> names;
    std::ifstream list(listPath);
    if (!list) {
        com_Log("VL Warning: fopen on file %s, error %d", listPath.c_str(), errno);
        return names;
    }
    for (std::string line; std::getline(list, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

}  // namespace

void ReadCalendar(const std::string& sourceText, CalendarRun& run, const CalendarSwitches& switches) {
    std::string path = sourceText;
    CalendarDownloader downloader(switches);
    if (IsHttpSource(sourceText) && downloader.DownloadSource(sourceText, run.workDir, path) != 0) return;
    if (IsUnisonFile(path)) {
        ReadUnisonFile(path, run, switches);
        return;
    }
    const std::string listPath = run.workDir + kCalDavListName;
    const EntryCount count = CountEntries(path, "VEVENT", listPath);

    int entriesRead = 0;
    int lateMainEntries = 0;
    CalendarFileReader reader(run, switches, entriesRead, lateMainEntries);
    if (count.calDav) {
        const std::string downloadPath = run.workDir + kDownloadFileName;
        for (const std::string& name : ReadCalDavList(listPath, switches.vcs.debug)) {
            if (run.stopped) break;
            com_Log("Downloading file %s", name.c_str());
            if (downloader.DownloadFile(sourceText, name, downloadPath) != 0) {
                com_Log("VL Error: calendar file %s could not be downloaded, not read", name.c_str());
                run.Report(ITEM_FAILED);
                continue;
            }
            reader.Read(downloadPath);
        }
    } else {
        const std::vector<std::string> files = ListSourceFiles(path);
        if (files.empty()) com_Log("VL Info: no files found for %s", path.c_str());
        // A file that cannot be opened is a failed item; the others are still read.
        for (const std::string& file : files) {
            if (run.stopped) break;
            if (!reader.Read(file)) {
                com_Log("VL Error: calendar file %s could not be opened, not read", file.c_str());
                run.Report(ITEM_FAILED);
            }
        }
    }
    // The folder's count is the first calendar's entries (or the listing's
    // files), but a file may hold further calendars, a file a series with its
    // changed occurrences, and a series' extra dates become entries of their
    // own: the entries read are the folder's items.
    com_FolderListed(run.reported);
    if (lateMainEntries != 0) com_Log("%d breakout events processed", lateMainEntries);
}
