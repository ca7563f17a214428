// parse_vcs_entry over small calendar texts: the property rules, the end of
// entry steps and what bad input gives.
#include "reader_text.h"
#include "temp_dir.h"
#include "vcs_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <map>

namespace {

class VcsEntryTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        Settings = ZoneSettings();
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (Dir() + "vlmaster.log").c_str());
    }
    void TearDown() override {
        for (ParsedEntry& One : Kept) com_Deallocate(One.Record.get(), Dir().c_str());
        TempDirTest::TearDown();
    }
    // What the job logged so far.
    std::string ReadLog() {
        std::ifstream In(Dir() + "vlmaster.log");
        return std::string((std::istreambuf_iterator<char>(In)), {});
    }
    // The one entry of Text.
    ParsedEntry& One(const std::string& Text) {
        VcsFileState Fresh;
        Fresh.SourceBase = File.SourceBase;
        std::vector<ParsedEntry> All = ParseText(Text, Settings, Dir(), &Fresh);
        EXPECT_EQ(All.size(), 1u);
        if (All.empty()) All.emplace_back();
        Kept.push_back(std::move(All.front()));
        return Kept.back();
    }

    ScopedProcessZone Zone{"America/New_York"};
    VcsSettings Settings;
    VcsFileState File;  // what the entries of One's file start with
    std::vector<ParsedEntry> Kept;
};

// Importance and priority, which writers read either of, say the same; an
// entry without PRIORITY is of normal priority.
TEST_F(VcsEntryTest, PriorityGivesImportance) {
    const std::pair<const char*, int> Cases[] = {
        {"PRIORITY:3", IMPORTANCE_HIGH}, {"PRIORITY:7", IMPORTANCE_LOW},  {"PRIORITY:5", IMPORTANCE_NORMAL},
        {"PRIORITY:0", IMPORTANCE_NORMAL}, {"PRIORITY:", IMPORTANCE_NORMAL}, {"priority;x=1:1", IMPORTANCE_HIGH},
        {"PRIORITY:9", IMPORTANCE_LOW}, {"SUMMARY:No priority", IMPORTANCE_NORMAL},
    };
    for (const auto& [Line, Importance] : Cases) {
        const mdat& R = *One(Event(std::string(Line) + "\r\n")).Record;
        EXPECT_EQ(R.Importance, Importance) << Line;
        EXPECT_EQ(R.Priority, Importance) << Line;
    }
}

// CATEGORIES, in either version's list form and on several lines, make the
// record's list of categories; an alarm's are not the entry's.
TEST_F(VcsEntryTest, CategoriesMakeTheRecordsList) {
    const std::pair<const char*, const char*> Cases[] = {
        {"CATEGORIES:Work,Travel\\, abroad\r\n", "Work;Travel, abroad"},
        {"CATEGORIES;LANGUAGE=en:Work\r\nCATEGORIES:Home, Work ,\r\n", "Work;Home"},
        {"CATEGORIES:MEETING;PHONE CALL\r\n", "MEETING;PHONE CALL"},
        {"CATEGORIES:a\\;b\r\n", "a,b"},
        {"BEGIN:VALARM\r\nCATEGORIES:Alarm\r\nEND:VALARM\r\nCATEGORIES:Entry\r\n", "Entry"},
    };
    for (const auto& [Lines, List] : Cases) EXPECT_STREQ(One(Event(Lines)).Record->Categories, List) << Lines;
    // A list longer than the record holds keeps the values that fit whole.
    std::string Many = "CATEGORIES:";
    for (int I = 0; I < 100; ++I) Many += "category-" + std::to_string(I) + ",";
    const std::string Kept = One(Event(Many + "\r\n")).Record->Categories;
    EXPECT_GT(Kept.size(), 400u);
    EXPECT_TRUE(Kept.ends_with(";category-" + std::to_string(std::count(Kept.begin(), Kept.end(), ';'))));
}

TEST_F(VcsEntryTest, PrivacyAndFreeBusy) {
    struct Case {
        const char* Lines;
        bool Zelt, ConfidentialIsPrivate;
        short Private, FreeTime;
    };
    const short Busy = FREE_BUSY;  // the cleared record's value
    const Case Cases[] = {
        {"CLASS:PRIVATE\r\n", false, false, 1, Busy},
        {"CLASS:CONFIDENTIAL\r\n", false, false, 0, Busy},
        {"CLASS:CONFIDENTIAL\r\n", false, true, 1, Busy},
        {"X-ORACLE-CLASS:NORMAL\r\nCLASS:PRIVATE\r\n", false, false, 0, Busy},
        {"CLASS:PRIVATE\r\n", true, false, 0, Busy},
        {"X-MIRA-ACCESSREAD:INCLUDE\r\n", true, false, 1, Busy},
        {"X-MIRA-ACCESSREAD:INCLUDE\r\n", false, false, 0, Busy},
        {"X-MICROSOFT-CDO-BUSYSTATUS:OOF\r\n", false, false, 0, FREE_OUT_OF_OFFICE},
        {"X-MICROSOFT-CDO-INTENDEDSTATUS:TENTATIVE\r\nX-MICROSOFT-CDO-BUSYSTATUS:OOF\r\n", false, false, 0,
         FREE_TENTATIVE},
        {"X-MICROSOFT-CDO-BUSYSTATUS:BUSY\r\nTRANSP:TRANSPARENT\r\n", false, false, 0, FREE_BUSY},
        {"TRANSP:TRANSPARENT\r\n", false, false, 0, FREE_FREE},
        {"X-MIRA-STATUS:NOTBUSY\r\n", false, false, 0, FREE_FREE},
    };
    for (const Case& C : Cases) {
        Settings.zelt = C.Zelt;
        Settings.confidentialIsPrivate = C.ConfidentialIsPrivate;
        const mdat& R = *One(Event(C.Lines)).Record;
        EXPECT_EQ(R.Private, C.Private) << C.Lines;
        EXPECT_EQ(R.freetime, C.FreeTime) << C.Lines;
    }
}

TEST_F(VcsEntryTest, VCalendarAttendeesAndOptions) {
    Settings.attendeeDomain = "example.org";
    File.SourceBase = "jsmith";
    const mdat& R = *One(Event("ATTENDEE;ROLE=OWNER;STATUS=CONFIRMED:<!uuid!x!jsmith>\r\n"
                               "ATTENDEE;STATUS=DECLINED:Jane Doe <jane@example.com>\r\n")).Record;
    ASSERT_EQ(R.nrecip, 2);
    EXPECT_STREQ(R.RecipList[0]->RecipName, "jsmith");
    EXPECT_STREQ(R.RecipList[0]->RecipEmail, "jsmith@example.org");
    EXPECT_EQ(R.RecipList[0]->RecipType, RECIP_ORGANIZER);
    EXPECT_EQ(R.RecipList[0]->RecipStatus, RESP_ACCEPTED);
    EXPECT_EQ(R.IsOrganizer, 1);
    EXPECT_STREQ(R.RecipList[1]->RecipName, "Jane Doe");
    EXPECT_STREQ(R.RecipList[1]->RecipEmail, "jane@example.com");
    EXPECT_EQ(R.RecipList[1]->RecipStatus, RESP_DECLINED);

    // Only individuals under /D149.
    Settings.individualsOnly = true;
    EXPECT_EQ(One(Event("ATTENDEE;CUTYPE=GROUP;CN=All:mailto:all@example.com\r\n"
                        "ATTENDEE;CUTYPE=INDIVIDUAL;CN=Ann:mailto:ann@example.com\r\n")).Record->nrecip, 1);
}

TEST_F(VcsEntryTest, DatesAllDayAndDuration) {
    const mdat& AllDay = *One(Event("DTSTART;VALUE=DATE:20240301\r\n")).Record;
    EXPECT_EQ(AllDay.AllDay, 1);
    EXPECT_EQ(DateText(AllDay.StartDate), "2024-03-01 05:00:00");  // New York's midnight
    EXPECT_EQ(DateText(AllDay.EndDate), "2024-03-02 05:00:00");  // a date without end lasts that day

    // A DURATION sets the end; an alarm's DURATION (its repeat spacing) does not.
    const mdat& Timed = *One(Event("DTSTART:20240301T090000Z\r\nDURATION:PT1H30M\r\n"
                                   "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nDURATION:PT5M\r\nREPEAT:2\r\n"
                                   "END:VALARM\r\n")).Record;
    EXPECT_EQ(DateText(Timed.EndDate), "2024-03-01 10:30:00");
    // A duration trigger sets the reminder too: writers write alarms only then.
    EXPECT_EQ(Timed.Reminder_Period, 15);
    EXPECT_EQ(Timed.Reminder, 1);

    const mdat& Absolute = *One(Event("DTSTART:20240301T090000Z\r\nBEGIN:VALARM\r\n"
                                      "TRIGGER;VALUE=DATE-TIME:20240301T084500Z\r\nEND:VALARM\r\n")).Record;
    EXPECT_EQ(Absolute.Reminder, 1);
    EXPECT_EQ(Absolute.Reminder_Period, 15);
    EXPECT_EQ(DateText(Absolute.ReminderTime), "2024-03-01 08:45:00");
}

// The lead of an alarm before the start is positive, after it negative,
// given as a duration or a time (the start may come after the alarm); a
// day's alarm at a time is measured from the day's midnight in UTC, the
// same in every zone the job runs in.
TEST_F(VcsEntryTest, AlarmsKeepTheirSideOfTheStart) {
    const struct {
        std::string Lines;
        int Lead;
    } Cases[] = {
        {"DTSTART:20240301T090000Z\r\nBEGIN:VALARM\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n", 15},
        {"DTSTART:20240301T090000Z\r\nBEGIN:VALARM\r\nTRIGGER;RELATED=START:PT10M\r\nEND:VALARM\r\n", -10},
        {"DTSTART:20240301T090000Z\r\nBEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240301T093000Z\r\n"
         "END:VALARM\r\n", -30},
        {"BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240301T084500Z\r\nEND:VALARM\r\n"
         "DTSTART:20240301T090000Z\r\n", 15},
        {"DTSTART;VALUE=DATE:20240301\r\nBEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240229T150000Z\r\n"
         "END:VALARM\r\n", 540},
        // Related to the end: from DTEND, or the start and DURATION.
        {"DTSTART:20240301T090000Z\r\nDTEND:20240301T100000Z\r\nBEGIN:VALARM\r\n"
         "TRIGGER;RELATED=END:-PT10M\r\nEND:VALARM\r\n", -50},
        {"BEGIN:VALARM\r\nTRIGGER;RELATED=END:PT0M\r\nEND:VALARM\r\nDTSTART:20240301T090000Z\r\n"
         "DURATION:PT2H\r\n", -120},
        {"DTSTART:20240301T090000Z\r\nDTEND:20240301T100000Z\r\nBEGIN:VALARM\r\n"
         "TRIGGER;RELATED=END:-PT10M\r\nEND:VALARM\r\nBEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n", 5},
        {"DTSTART;VALUE=DATE:20240301\r\nDTEND;VALUE=DATE:20240302\r\nBEGIN:VALARM\r\n"
         "TRIGGER;RELATED=END:-PT1H\r\nEND:VALARM\r\n", -1380},
    };
    for (const char* Zone : {"America/New_York", "Asia/Tokyo", "America/Los_Angeles"}) {
        ScopedProcessZone Scoped(Zone);
        Settings = ZoneSettings();
        for (const auto& C : Cases) {
            const mdat& R = *One(Event(C.Lines)).Record;
            EXPECT_EQ(R.Reminder, 1) << C.Lines;
            EXPECT_EQ(R.Reminder_Period, C.Lead) << Zone << " " << C.Lines;
        }
    }
}

// A task's alarm related to the end rings before its due date.
TEST_F(VcsEntryTest, TaskAlarmsRelatedToTheEndFollowTheDueDate) {
    const ParsedEntry& E = One("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nDTSTART:20240310T090000Z\r\n"
                               "DUE:20240310T170000Z\r\nBEGIN:VALARM\r\nTRIGGER;RELATED=END:-PT10M\r\n"
                               "END:VALARM\r\nEND:VTODO\r\n");
    EXPECT_EQ(DateText(E.Record->ReminderTime), "2024-03-10 16:50:00");
    EXPECT_EQ(E.Record->Reminder_Period, -470);
    const ParsedEntry& DueOnly = One("BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nDUE:20240310T170000Z\r\n"
                                     "BEGIN:VALARM\r\nTRIGGER;RELATED=END:-PT1H\r\nEND:VALARM\r\nEND:VTODO\r\n");
    EXPECT_EQ(DateText(DueOnly.Record->ReminderTime), "2024-03-10 16:00:00");
    EXPECT_EQ(DueOnly.Record->Reminder, 1);
}

// Content lines are split by their grammar (RFC 5545 3.1-3.2): a quoted
// parameter value may hold ':' ';' ','; the value follows the first ':'
// outside quotes, and an address comes from the value alone. The lines are
// RFC 5545's own examples.
TEST_F(VcsEntryTest, QuotedParametersStayParameters) {
    const mdat& R = *One(Event(
        "DTSTART:20240301T140000Z\r\n"
        "ORGANIZER;SENT-BY=\"mailto:sray@example.com\":mailto:jsmith@example.com\r\n"
        "ATTENDEE;MEMBER=\"mailto:DEV-GROUP@example.com\":mailto:joecool@example.com\r\n"
        "ATTENDEE;DELEGATED-TO=\"mailto:jdoe@example.com\",\"mailto:jqpublic@example.com\":mailto:jsmith@example.com\r\n"
        "ATTENDEE;DELEGATED-FROM=\"mailto:jsmith@example.com\":mailto:jdoe@example.com\r\n"
        "ATTENDEE;CN=\"Acme: Sales; EMEA\";PARTSTAT=ACCEPTED:mailto:sales@example.com\r\n"
        "ATTENDEE;CN=\"'t Hooft, Gerard\";ROLE=OPT-PARTICIPANT:mailto:hooft@example.com\r\n"
        "ATTENDEE;CN=\"PARTSTAT=DECLINED\":mailto:odd@example.com\r\n"
        "LOCATION;ALTREP=\"http://xyzcorp.com/conf-rooms/f123.vcf\":Conference Room - F123\\, Bldg. 002\r\n"))
                         .Record;
    EXPECT_STREQ(R.OrganizerEmail, "jsmith@example.com");
    EXPECT_STREQ(R.Location, "Conference Room - F123, Bldg. 002");
    // name|address|type|status; the delegating attendee is the organizer.
    const auto Recip = [](const char* Name, const char* Address, int Type, int Status) {
        return std::string(Name) + "|" + Address + "|" + std::to_string(Type) + "|" + std::to_string(Status);
    };
    const std::vector<std::string> Wanted = {
        Recip("joecool@example.com", "joecool@example.com", RECIP_TO, RESP_NONE),
        Recip("jsmith@example.com", "jsmith@example.com", RECIP_ORGANIZER, RESP_NONE),
        Recip("jdoe@example.com", "jdoe@example.com", RECIP_TO, RESP_NONE),
        Recip("Acme: Sales; EMEA", "sales@example.com", RECIP_TO, RESP_ACCEPTED),
        Recip("'t Hooft, Gerard", "hooft@example.com", RECIP_CC, RESP_NONE),
        Recip("PARTSTAT=DECLINED", "odd@example.com", RECIP_TO, RESP_NONE)};
    std::vector<std::string> Got;
    for (int I = 0; I < R.nrecip; ++I)
        Got.push_back(Recip(R.RecipList[I]->RecipName, R.RecipList[I]->RecipEmail, R.RecipList[I]->RecipType,
                            R.RecipList[I]->RecipStatus));
    EXPECT_EQ(Got, Wanted);

    // A zone name written with a colon is the zone, in any job zone.
    for (const char* Zone : {"UTC", "Asia/Tokyo"}) {
        ScopedProcessZone Scoped(Zone);
        Settings = ZoneSettings();
        const mdat& Eastern = *One(Event("DTSTART;TZID=\"(UTC-05:00) Eastern Time (US & Canada)\":20240115T090000\r\n"
                                         "DTEND;TZID=\"(UTC-05:00) Eastern Time (US & Canada)\":20240715T100000\r\n"))
                                   .Record;
        EXPECT_EQ(DateText(Eastern.StartDate), "2024-01-15 14:00:00") << Zone;
        EXPECT_EQ(DateText(Eastern.EndDate), "2024-07-15 14:00:00") << Zone;
    }
}

// A zone whose rules changed places each date by the rules of its year, in
// any job zone: Moscow was +04 in 2013 (and is no Berlin), New York's
// daylight time of 2006 began in April, São Paulo kept none after 2019.
TEST_F(VcsEntryTest, ZonesWhoseRulesChangedPlaceEachDateByItsYear) {
    const std::pair<const char*, const char*> Cases[] = {
        {"DTSTART;TZID=Europe/Moscow:20130601T100000", "2013-06-01 06:00:00"},
        {"DTSTART;TZID=America/New_York:20060320T090000", "2006-03-20 14:00:00"},
        {"DTSTART;TZID=America/Mexico_City:20221015T100000", "2022-10-15 15:00:00"},
        {"DTSTART;TZID=America/Sao_Paulo:20180115T100000", "2018-01-15 12:00:00"},
        {"DTSTART;TZID=America/Sao_Paulo:20200115T100000", "2020-01-15 13:00:00"},
    };
    for (const char* Zone : {"UTC", "Asia/Tokyo"}) {
        ScopedProcessZone Scoped(Zone);
        Settings = ZoneSettings();
        for (const auto& [Line, Utc] : Cases)
            EXPECT_EQ(DateText(One(Event(std::string(Line) + "\r\n")).Record->StartDate), Utc) << Zone << " " << Line;
    }
}

TEST_F(VcsEntryTest, AttendeesAndOrganizer) {
    Settings.owner = "boss@example.com";
    const ParsedEntry& E = One(Event(
        "ORGANIZER;CN=The Boss:mailto:boss@example.com\r\n"
        "ATTENDEE;CN=\"Ann\";ROLE=OPT-PARTICIPANT;PARTSTAT=DECLINED:mailto:ann@example.com\r\n"
        "ATTENDEE;PARTSTAT=TENTATIVE:mailto:bob@example.com\r\n"
        "ATTENDEE;CN=Boardroom;CUTYPE=ROOM:mailto:room@example.com\r\n"
        "ATTENDEE;CN=The Boss;PARTSTAT=ACCEPTED:mailto:boss@example.com\r\n"
        "ATTENDEE;ROLE=ATTENDEE;STATUS=CONFIRMED:Carl Smith <carl@example.com>\r\n"));
    const mdat& R = *E.Record;
    EXPECT_STREQ(R.Organizer, "The Boss");
    EXPECT_STREQ(R.OrganizerEmail, "boss@example.com");
    EXPECT_EQ(R.IsOrganizer, 1);
    EXPECT_STREQ(R.Location, "Boardroom");
    ASSERT_EQ(R.nrecip, 4);
    struct Want {
        const char *Name, *Email;
        int Type, Status;
    };
    const Want Wanted[] = {{"Ann", "ann@example.com", RECIP_CC, RESP_DECLINED},
                           {"bob@example.com", "bob@example.com", RECIP_TO, RESP_TENTATIVE},
                           {"The Boss", "boss@example.com", RECIP_ORGANIZER, RESP_ACCEPTED},
                           {"Carl Smith", "carl@example.com", RECIP_TO, RESP_ACCEPTED}};
    for (int I = 0; I < 4; ++I) {
        EXPECT_STREQ(R.RecipList[I]->RecipName, Wanted[I].Name) << I;
        EXPECT_STREQ(R.RecipList[I]->RecipEmail, Wanted[I].Email) << I;
        EXPECT_EQ(R.RecipList[I]->RecipType, Wanted[I].Type) << I;
        EXPECT_EQ(R.RecipList[I]->RecipStatus, Wanted[I].Status) << I;
    }
}

TEST_F(VcsEntryTest, OrganizerMissingFromTheAttendeesIsAdded) {
    const std::string Text = Event("ORGANIZER:mailto:chief@example.com\r\n"
                                   "ATTENDEE;CN=Ann:mailto:ann@example.com\r\n");
    Settings.owner = "someone@example.com";
    const mdat& Added = *One(Text).Record;
    ASSERT_EQ(Added.nrecip, 2);
    EXPECT_STREQ(Added.RecipList[1]->RecipName, "chief");
    EXPECT_STREQ(Added.RecipList[1]->RecipEmail, "chief@example.com");
    EXPECT_EQ(Added.RecipList[1]->RecipType, RECIP_ORGANIZER);
    EXPECT_EQ(Added.RecipList[1]->RecipStatus, RESP_ACCEPTED);
    EXPECT_EQ(Added.IsOrganizer, 0);

    Settings.noOwnerRecipient = true;
    EXPECT_EQ(One(Text).Record->nrecip, 1);
    Settings.noOwnerRecipient = false;
    Settings.owner.clear();
    EXPECT_EQ(One(Text).Record->nrecip, 1);
}

TEST_F(VcsEntryTest, UidSeriesAndUnid) {
    const ParsedEntry& E = One(Event("UID:abc-123@example.com\r\nRECURRENCE-ID:20240308T090000Z\r\n"
                                     "DTSTART:20240308T100000Z\r\n"));
    EXPECT_EQ(E.Entry.Uid, "abc-123");
    EXPECT_EQ(E.Entry.Fuid, "abc-123");
    EXPECT_STREQ(E.Record->MessageId, "abc-123@example.com");  // the whole UID, which writers keep
    EXPECT_EQ(DateText(E.Entry.RecurrenceId), "2024-03-08 09:00:00");
    // UNID is the source's UID too, for the writers that keep it there.
    EXPECT_STREQ(E.Record->UNID, "abc-123@example.com");

    // Without a UID the one made from the entry names it in both.
    const ParsedEntry& Hashed = One(Event("SUMMARY:No id\r\nDTSTART:20240308T100000Z\r\n"));
    EXPECT_EQ(std::strlen(Hashed.Record->UNID), 32u);
    EXPECT_STREQ(Hashed.Record->UNID, Hashed.Record->MessageId);
}

// An entry without a UID gets one made from what it holds, which writers
// keep: the same on every run and in every zone the job runs in (a day and
// a floating time too), another for another entry.
TEST_F(VcsEntryTest, GeneratedUidsDependOnlyOnTheEntry) {
    const std::string Entries[] = {
        Event("SUMMARY:Timed\r\nDTSTART:20240301T090000Z\r\nDTEND:20240301T100000Z\r\n"),
        Event("SUMMARY:Floating\r\nDTSTART:20240612T090000\r\nDTEND:20240612T100000\r\n"),
        Event("SUMMARY:Day\r\nDTSTART;VALUE=DATE:20240331\r\nDTEND;VALUE=DATE:20240401\r\n"),
        Event("SUMMARY:Day\r\nDTSTART;VALUE=DATE:20240401\r\n"),
    };
    std::map<std::string, std::string> First;
    for (const char* Zone : {"America/New_York", "Asia/Kolkata", "Pacific/Kiritimati", "America/Los_Angeles"}) {
        ScopedProcessZone Scoped(Zone);
        Settings = ZoneSettings();
        std::set<std::string> Seen;
        for (const std::string& Text : Entries) {
            const std::string Uid = One(Text).Record->MessageId;
            EXPECT_EQ(Uid.size(), 32u) << Text;
            EXPECT_TRUE(Seen.insert(Uid).second) << Text;
            if (!First.count(Text)) First[Text] = Uid;
            EXPECT_EQ(Uid, First[Text]) << Zone << " " << Text;
        }
    }
}

TEST_F(VcsEntryTest, TasksAndStatus) {
    const std::string Todo = "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSTATUS:IN-PROCESS\r\nPERCENT-COMPLETE:40\r\n"
                             "DUE:20240310T170000Z\r\nCOMPLETED:20240309T120000Z\r\nEND:VTODO\r\n";
    const ParsedEntry& E = One(Todo);
    EXPECT_EQ(E.Entry.TodoMarker, kVcsTodo);
    EXPECT_EQ(E.Record->TaskStatus, TASK_IN_PROGRESS + 1);
    EXPECT_EQ(E.Record->percent, 40);
    EXPECT_EQ(DateText(E.Record->EndDate), "2024-03-10 17:00:00");
    EXPECT_EQ(E.Record->entry_type, TASK_COMPLETE);
    EXPECT_EQ(One(Event("STATUS:CANCELLED\r\n")).Entry.TodoMarker, kVcsCancelled);
}

TEST_F(VcsEntryTest, RepeatRulesAndTheirEnd) {
    const mdat& R = *One(Event("DTSTART:20240301T140000Z\r\nDTEND:20240301T150000Z\r\n"
                               "RRULE:FREQ=WEEKLY;BYDAY=FR;UNTIL=20240329T140000Z\r\n")).Record;
    EXPECT_EQ(R.Recur_Type, RECUR_WEEKLY);
    EXPECT_EQ(R.EndType, RECUR_END_BY_DATE);
    // The series ends where its rule says, not twenty years on.
    EXPECT_EQ(DateText(R.RecurEnd), "2024-03-29 14:00:00");
    EXPECT_STREQ(R.RRuleText, "FREQ=WEEKLY;BYDAY=FR;UNTIL=20240329T140000Z");
}

TEST_F(VcsEntryTest, TimeZoneBlocksServeTheFile) {
    // A zone without daylight time keeps its standard offset.
    const std::string Text =
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Office-Zone\r\nBEGIN:STANDARD\r\n"
        "DTSTART:19700101T000000\r\nTZOFFSETTO:-0330\r\nTZNAME:XST\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:one\r\nDTSTART;TZID=Office-Zone:20240301T090000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:two\r\nDTSTART;TZID=Office-Zone:20240715T090000\r\nEND:VEVENT\r\n";
    std::vector<ParsedEntry> All = ParseText(Text, Settings, Dir());
    ASSERT_EQ(All.size(), 2u);
    for (const ParsedEntry& E : All) {
        EXPECT_STREQ(E.Record->TimeZoneName, "Office-Zone");
        EXPECT_EQ(E.Record->TZBias, 210);
        EXPECT_EQ(E.Record->TZDstBias, 0);
    }
    EXPECT_EQ(DateText(All[0].Record->StartDate), "2024-03-01 12:30:00");
    EXPECT_EQ(DateText(All[1].Record->StartDate), "2024-07-15 12:30:00");

    // A block whose name nobody knows follows the rules of its abbreviation's
    // zone when the offsets agree; a known name gives its Windows id.
    const std::string Eastern =
        "BEGIN:VTIMEZONE\r\nTZID:US-Eastern\r\nBEGIN:STANDARD\r\nDTSTART:19671029T020000\r\n"
        "TZOFFSETTO:-0500\r\nTZNAME:EST\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19870405T020000\r\n"
        "TZOFFSETTO:-0400\r\nTZNAME:EDT\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nDTSTART;TZID=US-Eastern:20240715T090000\r\nEND:VEVENT\r\n";
    const mdat& R = *One(Eastern).Record;
    EXPECT_STREQ(R.TimeZoneName, "Eastern Standard Time");
    EXPECT_EQ(R.TZBias, 300);
    EXPECT_EQ(R.TZDstBias, -60);
    EXPECT_EQ(DateText(R.StartDate), "2024-07-15 13:00:00");

    // An entry that names a zone without a block carries that zone.
    EXPECT_STREQ(One(Event("DTSTART;TZID=Asia/Tbilisi:20240301T090000\r\n")).Record->TimeZoneName,
                 "Asia/Tbilisi");
    const mdat& Berlin = *One(Event("DTSTART;TZID=Europe/Berlin:20240301T090000\r\n")).Record;
    EXPECT_STREQ(Berlin.TimeZoneName, "W. Europe Standard Time");
    EXPECT_EQ(Berlin.TZBias, -60);
    EXPECT_EQ(Berlin.TZDstBias, -60);
}

// A block the file gives its own rules hands on a name every writer knows,
// in any process: the zone its TZID names when that keeps the same clock
// over the entry's occurrences (a single event of 2005 in a block of today's
// rules is New York's, a series over that spring's change is not), else the
// block's one yearly rule over them;
// only rules that change within the entry keep the name of this process.
// The zone fields hold the handed-on zone's changes of the entry's first
// year.
TEST_F(VcsEntryTest, AFileZoneHandsOnANameEveryWriterKnows) {
    const std::string Google =
        "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "DTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
        "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:19701101T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    const std::string Denver =
        "BEGIN:VTIMEZONE\r\nTZID:America/Denver\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0700\r\nTZOFFSETTO:-0600\r\n"
        "DTSTART:20050403T020000\r\nRDATE:20060402T020000\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
        "TZOFFSETFROM:-0600\r\nTZOFFSETTO:-0700\r\nDTSTART:20051030T020000\r\nRDATE:20061029T020000\r\n"
        "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    const struct {
        const std::string* block;
        const char* lines;
        const char* name;  // for the name of this process, what it begins with
        bool hashed;
        const char* daylightDate;
        const char* standardDate;
    } cases[] = {
        {&Google, "DTSTART;TZID=America/New_York:20260226T093000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n",
         "Eastern Standard Time", false, "2026-03-08 02:00:00", "2026-11-01 02:00:00"},
        {&Google, "DTSTART;TZID=America/New_York:20260226T093000\r\nRRULE:FREQ=WEEKLY\r\n", "Eastern Standard Time",
         false, "2026-03-08 02:00:00", "2026-11-01 02:00:00"},
        {&Google, "DTSTART;TZID=America/New_York:20050615T093000\r\n", "Eastern Standard Time", false,
         "2005-04-03 02:00:00", "2005-10-30 02:00:00"},
        {&Google, "DTSTART;TZID=America/New_York:20050303T093000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n",
         "Eastern Standard Time~-0500+60/3.2.0.0200/11.1.0.0200", false, "2005-03-13 02:00:00",
         "2005-11-06 02:00:00"},
        {&Denver, "DTSTART;TZID=America/Denver:20060306T090000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n",
         "Mountain Standard Time", false, "2006-04-02 02:00:00", "2006-10-29 02:00:00"},
        {&Denver, "DTSTART;TZID=America/Denver:20061228T090000\r\nRRULE:FREQ=WEEKLY;COUNT=20\r\n",
         "Mountain Standard Time~-0700", false, "", "2006-01-01 00:00:00"},
        {&Denver, "DTSTART;TZID=America/Denver:20060306T090000\r\nRRULE:FREQ=WEEKLY;COUNT=60\r\n",
         "Mountain Standard Time~", true, "2006-04-02 02:00:00", "2006-10-29 02:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const mdat& R = *One("BEGIN:VCALENDAR\r\n" + *c.block + "BEGIN:VEVENT\r\n" + c.lines + "END:VEVENT\r\n").Record;
        const std::string Name = R.TimeZoneName;
        if (c.hashed) {
            EXPECT_EQ(Name.rfind(c.name, 0), 0u) << Name;
            EXPECT_EQ(Name.find('/'), std::string::npos) << Name;
        } else {
            EXPECT_EQ(Name, c.name);
        }
        EXPECT_EQ(com_DateIsNull(&R.TZDstDate) ? "" : DateText(R.TZDstDate), c.daylightDate);
        EXPECT_EQ(DateText(R.TZStdDate), c.standardDate);
    }
}

// A zone only the file describes changes its clock by its own rules, on a
// machine in any zone: "Customized Time Zone" with the US rules is UTC-4 in
// June and UTC-5 in January; a southern one (UTC+10, daylight from the
// first Sunday of October to the first Sunday of April) the other way
// round; the hour a spring change skips is read with the offset before it.
TEST_F(VcsEntryTest, AZoneOnlyTheFileKnowsFollowsItsOwnDaylightRules) {
    const std::string Zones =
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Customized Time Zone\r\nBEGIN:STANDARD\r\n"
        "DTSTART:16010101T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
        "DTSTART:16010101T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Southern Office\r\nBEGIN:STANDARD\r\nDTSTART:20080406T030000\r\n"
        "TZOFFSETFROM:+1100\r\nTZOFFSETTO:+1000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=SU;BYMONTHDAY=1,2,3,4,5,6,7\r\n"
        "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:20081005T020000\r\nTZOFFSETFROM:+1000\r\nTZOFFSETTO:+1100\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        // Dublin labelled the tzdata way: IST +0100 as STANDARD, GMT +0000 as
        // DAYLIGHT, a negative saving (RFC 5545 allows it); the offsets decide.
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Dublin\r\nBEGIN:STANDARD\r\nTZNAME:IST\r\nTZOFFSETFROM:+0000\r\n"
        "TZOFFSETTO:+0100\r\nDTSTART:19700329T010000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nTZNAME:GMT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\nDTSTART:19701025T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const struct {
        const char* start;
        const char* utc;
    } cases[] = {
        {"DTSTART;TZID=Europe/Dublin:20240115T090000", "2024-01-15 09:00:00"},
        {"DTSTART;TZID=Europe/Dublin:20240715T090000", "2024-07-15 08:00:00"},
        {"DTSTART;TZID=Europe/Dublin:20241027T013000", "2024-10-27 00:30:00"},
        {"DTSTART;TZID=\"Customized Time Zone\":20240612T120000", "2024-06-12 16:00:00"},
        {"DTSTART;TZID=\"Customized Time Zone\":20240112T120000", "2024-01-12 17:00:00"},
        {"DTSTART;TZID=\"Customized Time Zone\":20240310T023000", "2024-03-10 07:30:00"},
        {"DTSTART;TZID=\"Customized Time Zone\":20241103T030000", "2024-11-03 08:00:00"},
        {"DTSTART;TZID=Southern Office:20240115T090000", "2024-01-14 22:00:00"},
        {"DTSTART;TZID=Southern Office:20240715T090000", "2024-07-14 23:00:00"},
    };
    std::string Text = Zones;
    for (const auto& c : cases) Text += std::string("BEGIN:VEVENT\r\n") + c.start + "\r\nEND:VEVENT\r\n";
    for (const char* Machine : {"UTC", "America/Los_Angeles", "Asia/Kathmandu", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(Machine);
        ScopedProcessZone Here(Machine);
        VcsSettings Local = ZoneSettings();
        std::vector<ParsedEntry> All = ParseText(Text, Local, Dir());
        ASSERT_EQ(All.size(), std::size(cases));
        for (size_t I = 0; I < All.size(); ++I)
            EXPECT_EQ(DateText(All[I].Record->StartDate), cases[I].utc) << cases[I].start;
        // Dublin's entries carry a zone of standard offset 0 and daylight time an hour ahead.
        EXPECT_EQ(All[0].Record->TZBias, 0) << All[0].Record->TimeZoneName;
        EXPECT_EQ(All[0].Record->TZDstBias, -60) << All[0].Record->TimeZoneName;
        for (ParsedEntry& One : All) com_Deallocate(One.Record.get(), Dir().c_str());
    }
}

TEST_F(VcsEntryTest, LongLinesStayWhole) {
    // A physical line far over 499 characters never yields a second line.
    const std::string Padding(600, 'x');
    const mdat& R = *One(Event("SUMMARY:" + Padding.substr(0, 491) + "DTSTART:19990101T000000Z" + Padding +
                               "\r\nLOCATION:after\r\n")).Record;
    EXPECT_TRUE(com_DateIsNull(&R.StartDate));
    EXPECT_STREQ(R.Location, "after");
    EXPECT_EQ(std::strlen(R.ApptTitle), 350u);

    // A folded line stops at 64000 characters; its further folds are dropped
    // and the next property is read.
    std::string Folded = "DESCRIPTION:start";
    for (int I = 0; I < 700; ++I) Folded += "\r\n " + std::string(99, 'd');
    const ParsedEntry& E = One(Event(Folded + "\r\nLOCATION:next\r\n"));
    EXPECT_EQ(E.Entry.Notes.size(), 16384u);
    EXPECT_STREQ(E.Record->Location, "next");
}

TEST_F(VcsEntryTest, TextsBecomeUtf8Once) {
    struct Case {
        std::string Line;
        bool Cp850;
        const char* Title;
    };
    const Case Cases[] = {
        {"SUMMARY:Caf\xC3\xA9", false, "Caf\xC3\xA9"},  // UTF-8 already: left alone
        {"SUMMARY:Caf\xE9", false, "Caf\xC3\xA9"},      // ISO-8859-1
        {"SUMMARY:Caf\x82", true, "Caf\xC3\xA9"},       // code page 850 instead
        {"SUMMARY;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 au =\r\nlait", false, "Caf\xC3\xA9 au lait"},
        {"SUMMARY:Line\\none\\, two\\\\", false, "Line\none, two\\"},
    };
    for (const Case& C : Cases) {
        Settings.cp850 = C.Cp850;
        EXPECT_STREQ(One(Event(C.Line + "\r\n")).Record->ApptTitle, C.Title) << C.Line;
    }
}

TEST_F(VcsEntryTest, TextsAreCutWithinTheirFields) {
    std::string Accents;
    for (int I = 0; I < 300; ++I) Accents += "\xC3\xA9";  // 600 bytes
    const std::string Long(300, 'a');
    const ParsedEntry& E = One(Event("SUMMARY:" + Accents + "\r\nLOCATION:" + Accents +
                                     "\r\nORGANIZER:mailto:" + Long + "@example.com\r\n"
                                     "ATTENDEE;CN=" + Accents + ":mailto:x@example.com\r\n"
                                     "ATTENDEE;CN=\"" + Accents.substr(0, 240) + "\":mailto:y@example.com\r\n"
                                     "DTSTART:20240301T090000Z\r\nRRULE:FREQ=DAILY;COUNT=2;X-NAME=" + Long + "\r\n"));
    const mdat& R = *E.Record;
    EXPECT_EQ(std::strlen(R.ApptTitle), 350u);
    EXPECT_EQ(std::strlen(R.Location), 500u);
    EXPECT_EQ(std::strlen(R.OrganizerEmail), 255u);
    // An attendee's name is kept whole up to 499 bytes, past them cut
    // between characters with a warning naming it.
    EXPECT_EQ(std::strlen(R.RecipList[0]->RecipName), 498u);
    EXPECT_EQ(R.RecipList[1]->RecipName, Accents.substr(0, 240));
    EXPECT_NE(ReadLog().find("VL Warning: attendee " + Accents.substr(0, 498) + " <x@example.com> cut to 498 bytes"),
              std::string::npos);
    EXPECT_EQ(std::strlen(R.RRuleText), 127u);
    for (const char* Text : {static_cast<const char*>(R.ApptTitle), static_cast<const char*>(R.Location),
                             static_cast<const char*>(R.RecipList[0]->RecipName)})
        EXPECT_TRUE(IsUtf8(Text));
    EXPECT_EQ(R.Occurrences, 2);
}

TEST_F(VcsEntryTest, AttachmentsOnlyFromTheAttachmentDirectory) {
    const std::string AttachDir = Dir() + "attach/";
    std::filesystem::create_directories(AttachDir);
    WriteFile(AttachDir + "agenda.txt", "the agenda");
    WriteFile(Dir() + "secret.txt", "not for items");
    struct Case {
        const char* Line;
        bool WithDir;
        const char* Content;  // nullptr: nothing attached
    };
    const Case Cases[] = {
        {"ATTACH:agenda.txt", true, "the agenda"},
        {"ATTACH:agenda.txt", false, nullptr},
        {"ATTACH:../secret.txt", true, nullptr},
        {"ATTACH:/etc/passwd", true, nullptr},
        {"ATTACH:C:\\docs\\agenda.txt", true, nullptr},
        {"ATTACH:https://example.com/agenda.txt", true, nullptr},
        {"ATTACH:CID:part1@example.com", true, nullptr},
        {"ATTACH:missing.txt", true, nullptr},
        {"ATTACH;ENCODING=BASE64;VALUE=BINARY;X-NAME=a;NAME=note.txt:aGVsbG8g\r\n d29ybGQ=", false,
         "hello world"},
    };
    for (const Case& C : Cases) {
        Settings.attachDir = C.WithDir ? AttachDir : "";
        const mdat& R = *One(Event(std::string(C.Line) + "\r\nSUMMARY:after\r\n")).Record;
        SCOPED_TRACE(C.Line);
        EXPECT_STREQ(R.ApptTitle, "after");
        ASSERT_EQ(R.nparts, C.Content ? 1 : 0);
        if (!C.Content) continue;
        EXPECT_EQ(ReadFile(PartFilePath(Dir().c_str(), R.Gen, 0)), C.Content);
        EXPECT_EQ(R.PartList[0]->Len, static_cast<int>(std::strlen(C.Content)));
    }
}

TEST_F(VcsEntryTest, BadInputIsReadWithDefaults) {
    struct Case {
        std::string Text;
        size_t Entries;
    };
    const Case Cases[] = {
        {"BEGIN:VEVENT\r\nSUMMARY:no end\r\nDTSTART:20240301T090000Z\r\n", 1},
        {Event("no colon at all\r\nDTSTART\r\nDTEND;TZID=\r\nRRULE:\r\nEXDATE\r\nATTENDEE\r\nORGANIZER;\r\n"), 1},
        {Event("DTSTART:20240301T090000Z\r\nRRULE:FREQ=DAILY;INTERVAL=0;BYDAY=;BYSETPOS=x\r\n"), 1},
        {Event(std::string("SUMMARY:\x01\xff\xfe\0junk", 16) + "\r\nDTSTART:\xff\xff\xff\xff\xff\xff\xff\xff\r\n"), 1},
        {"no calendar here\r\n", 0},
        {"", 0},
    };
    for (const Case& C : Cases) {
        std::vector<ParsedEntry> All = ParseText(C.Text, Settings, Dir());
        EXPECT_EQ(All.size(), C.Entries) << C.Text;
        for (ParsedEntry& E : All) {
            EXPECT_LE(E.Record->Interval, 1);
            com_Deallocate(E.Record.get(), Dir().c_str());
        }
    }
}

TEST_F(VcsEntryTest, ExceptionDatesCollectForTheFile) {
    VcsFileState File;
    ParseText(Event("EXDATE;TZID=\"Europe/Berlin\":20240308T090000,20240315T090000\r\n"
                    "EXDATE:20240322T080000Z\r\n"),
              Settings, Dir(), &File);
    EXPECT_EQ(File.ExDates, ";20240308T090000,20240315T090000;20240322T080000Z");
    EXPECT_EQ(File.ExDateZone, "Europe/Berlin");
}

}  // namespace
