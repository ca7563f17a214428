// Appointments written through the calendar family and WriteMsg into a new
// PST, read back through the calendar reader and decoded property by
// property: identifiers, notes, all-day dates, recurrence, reminders, the
// meeting database's checks, failures and the group folders of /D219.
#include "global_object_id_decoder.h"
#include "mapi_calendar_fixture.h"
#include "mapi_handles.h"
#include "mapi_named_fields.h"
#include "mapi_recurrence.h"
#include "mapi_target_folders.h"
#include "oxocal_decoder.h"

#include <algorithm>
#include <functional>
#include <set>

namespace mapi_testing {
namespace {

std::string Bytes(const mapi::SPropValue& v) {
    if (mapi::PROP_TYPE(v.ulPropTag) != mapi::PT_BINARY) return "";
    return std::string(reinterpret_cast<const char*>(v.Value.bin.lpb), v.Value.bin.cb);
}

class AppointmentWriterTest : public ClassFolderTest {
protected:
    void TearDown() override {
        com_Deallocate_All(&record_in_, work_.c_str());
        ClassFolderTest::TearDown();
        mapi::Faults() = mapi::FaultKnobs{};
    }
    // A new PST as the target, its calendar open by InitConvertCals.
    void OpenTarget(const std::string& Switches = "", const std::string& Name = "cal.pst", bool Fresh = true) {
        if (!zone_) zone_ = std::make_unique<ScopedProcessZone>("America/New_York");
        pst_ = machine_->Dir() + Name;
        if (Fresh) std::filesystem::remove(pst_);
        Settings() = MapiSettings{};
        com_UpdateParams(Switches.c_str());
        char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
        std::snprintf(database, sizeof database, "%s", pst_.c_str());
        ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 0, 0, "OUTLOOK", nullptr), LOGON_OK);
        ASSERT_EQ(InitConvertCals(work_.c_str()), 0) << Log();
    }
    void CloseTarget() {
        CloseConvertCals();
        Logoff(1);
    }
    void ReadBack() {
        CloseTarget();
        LogOn(pst_, "^Calendar {", "America/New_York");
        Read();
    }
    mdat& Appointment(const char* Title) {
        com_Deallocate_All(&record_in_, work_.c_str());
        record_in_.ObjectType = OBJ_APPT;
        com_strncpy(record_in_.ApptTitle, Title, sizeof record_in_.ApptTitle - 1);
        record_in_.StartDate = UtcTime(2030, 3, 4, 15, 0);
        record_in_.EndDate = UtcTime(2030, 3, 4, 16, 0);
        return record_in_;
    }
    void Attendee(mdat& r, const char* Name, const char* Address, int Type) {
        mdat_recip* p = com_AllocRecip(&r);
        ASSERT_TRUE(p);
        com_strncpy(p->RecipName, Name, sizeof p->RecipName - 1);
        com_strncpy(p->RecipEmail, Address, sizeof p->RecipEmail - 1);
        p->RecipType = Type;
        ++r.nrecip;
    }
    // Calls Each with every message in the open PST's calendar, in order.
    void EachMessage(const std::function<void(mapi::IMessage*)>& Each) {
        const int index = FindFolder("Calendar", 0);
        if (index < 0) return;
        const FolderRecord& folder = Session().folders.records[static_cast<size_t>(index)];
        mapi::HRESULT hr = mapi::S_OK;
        MapiRef<mapi::IMAPIFolder> open = OpenFolderEntry(Session().folders.slots[folder.store], folder.entryId, &hr);
        mapi::IMAPITable* table = nullptr;
        EXPECT_EQ(open->GetContentsTable(0, &table), mapi::S_OK);
        MapiRef<mapi::IMAPITable> contents(table);
        mapi::ULONG tags[] = {mapi::PR_ENTRYID};
        mapi::SPropTagArray columns{1, tags};
        contents->SetColumns(&columns, 0);
        mapi::SRowSet* rows = nullptr;
        EXPECT_EQ(contents->QueryRows(100, 0, &rows), mapi::S_OK);
        MapiRows held(rows);
        for (mapi::ULONG i = 0; rows && i < rows->cRows; ++i) {
            MapiRef<mapi::IMessage> message =
                OpenMessageEntry(Session().folders.slots[folder.store], &rows->aRow[i].lpProps[0].Value.bin, &hr);
            Each(message.get());
        }
    }
    // The named properties of every message in the open PST's calendar.
    std::vector<std::vector<std::string>> Written(const std::vector<NamedId>& Wanted) {
        std::vector<std::vector<std::string>> all;
        EachMessage([&](mapi::IMessage* message) {
            mapi::ULONG count = 0;
            mapi::HRESULT hr = mapi::S_OK;
            MapiProps values = ReadById(message, Wanted, &count, &hr);
            std::vector<std::string> one;
            for (mapi::ULONG v = 0; values && v < count; ++v) {
                const mapi::SPropValue& p = values.get()[v];
                if (mapi::PROP_TYPE(p.ulPropTag) == mapi::PT_BINARY) one.push_back(Bytes(p));
                else if (mapi::PROP_TYPE(p.ulPropTag) == mapi::PT_LONG) one.push_back(std::to_string(p.Value.l));
                else if (mapi::PROP_TYPE(p.ulPropTag) == mapi::PT_BOOLEAN) one.push_back(p.Value.b ? "1" : "0");
                else if (mapi::PROP_TYPE(p.ulPropTag) == mapi::PT_SYSTIME) one.push_back(FileTimeText(p.Value.ft));
                else one.push_back("");
            }
            all.push_back(one);
        });
        return all;
    }
    // The hidden attachments of every message in the calendar, as "subject
    // of the embedded message|replace time|its start".
    std::vector<std::string> Exceptions() {
        std::vector<std::string> found;
        EachMessage([&](mapi::IMessage* message) {
            mapi::IMAPITable* table = nullptr;
            if (message->GetAttachmentTable(0, &table) != mapi::S_OK) return;
            MapiRef<mapi::IMAPITable> attachments(table);
            mapi::ULONG tags[] = {mapi::PR_ATTACH_NUM, 0x7FFE000B, 0x7FF90040};
            mapi::SPropTagArray columns{3, tags};
            mapi::SRowSet* rows = nullptr;
            if (mapi::HrQueryAllRows(attachments.get(), &columns, nullptr, nullptr, 0, &rows) != mapi::S_OK) return;
            MapiRows held(rows);
            for (mapi::ULONG i = 0; i < rows->cRows; ++i) {
                const mapi::SPropValue* v = rows->aRow[i].lpProps;
                if (mapi::PROP_TYPE(v[1].ulPropTag) != mapi::PT_BOOLEAN || !v[1].Value.b) continue;
                mapi::IAttach* rawAttach = nullptr;
                ASSERT_EQ(message->OpenAttach(v[0].Value.l, nullptr, 0, &rawAttach), mapi::S_OK);
                MapiRef<mapi::IAttach> attach(rawAttach);
                mapi::IUnknown* rawInner = nullptr;
                ASSERT_EQ(attach->OpenProperty(mapi::PR_ATTACH_DATA_OBJ, &mapi::IID_IMessage, 0, 0, &rawInner), mapi::S_OK);
                MapiRef<mapi::IUnknown> inner(rawInner);
                mapi::ULONG count = 0;
                mapi::HRESULT hr = mapi::S_OK;
                MapiProps start = ReadById(static_cast<mapi::IMessage*>(inner.get()),
                                           {{&PsetidAppointment, 0x820D, mapi::PT_SYSTIME}}, &count, &hr);
                mapi::ULONG subjectTag[] = {mapi::PR_SUBJECT_W};
                mapi::SPropTagArray subjectColumns{1, subjectTag};
                mapi::SPropValue* subject = nullptr;
                static_cast<mapi::IMessage*>(inner.get())->GetProps(&subjectColumns, 0, &count, &subject);
                MapiProps held(subject);
                found.push_back(PropText(subject[0]) + "|" + FileTimeText(v[2].Value.ft) + "|" +
                                FileTimeText(start.get()[0].Value.ft));
            }
        });
        return found;
    }
    std::vector<std::string> ObjectIds() {
        std::vector<std::string> ids;
        for (const auto& props : Written({{&PsetidMeeting, 0x0003, mapi::PT_BINARY}})) ids.push_back(props[0]);
        return ids;
    }

    std::string pst_;
    mdat record_in_{};
};

// A weekly meeting with a deleted and a changed occurrence (its own title
// and place), long notes and attendees of each role and response: the
// reader gets back what was written, the UID too.
TEST_F(AppointmentWriterTest, AMeetingRoundTripsThroughTheCalendarReader) {
    OpenTarget();
    mdat& r = Appointment("weekly sync");
    com_strncpy(r.Location, "Room 4", sizeof r.Location - 1);
    com_strncpy(r.UNID, "weekly-sync@example.com", sizeof r.UNID - 1);
    Attendee(r, "Chair", "chair@example.com", RECIP_ORGANIZER);
    Attendee(r, "Bea", "bea@example.com", RECIP_TO);
    Attendee(r, "Cy", "cy@example.com", RECIP_CC);
    Attendee(r, "Hall 2", "hall2@example.com", RECIP_BCC);
    r.RecipList[1]->RecipStatus = RESP_ACCEPTED;
    r.RecipList[2]->RecipStatus = RESP_TENTATIVE;
    r.RecipList[3]->RecipStatus = RESP_DECLINED;
    r.Recur_Type = RECUR_WEEKLY;
    r.Interval = 1;
    r.DaysOfWeek = 1 << 1;  // Mondays
    r.EndType = RECUR_END_AFTER;
    r.Occurrences = 6;
    mdat_breakout* gone = com_AllocBreakout(&r);
    gone->BoType = BO_DELETED;
    gone->BoOrig = UtcTime(2030, 3, 11, 14, 0);  // in daylight time
    ++r.breakouts;
    mdat_breakout* moved = com_AllocBreakout(&r);
    moved->BoType = BO_CHANGED;
    moved->BoOrig = UtcTime(2030, 3, 18, 14, 0);
    moved->BoStart = UtcTime(2030, 3, 18, 18, 0);
    moved->BoEnd = UtcTime(2030, 3, 18, 19, 0);
    com_strncpy(moved->BoSubject, "weekly sync (moved)", sizeof moved->BoSubject - 1);
    com_strncpy(moved->BoLocation, "Caf\u00e9 \u6771\u4eac", sizeof moved->BoLocation - 1);
    ++r.breakouts;
    const std::string notes = std::string(20000, 'n') + " end";
    com_WriteNotes(&r, notes.c_str(), work_.c_str());
    ASSERT_EQ(WriteCals(&r, "", work_.c_str()), WRITE_OK) << Log();
    ReadBack();
    ASSERT_EQ(HandedOn().size(), 1u) << Log();
    const Handed& h = HandedOn()[0];
    EXPECT_STREQ(h.fields.ApptTitle, "weekly sync");
    EXPECT_STREQ(h.fields.Location, "Room 4");
    EXPECT_EQ(h.fields.Recur_Type, RECUR_WEEKLY);
    EXPECT_EQ(h.fields.Occurrences, 6);
    std::string read;
    for (char c : h.notes)
        if (c != '\r' && c != '\n') read += c;
    EXPECT_EQ(read.size(), notes.size());  // whole, not cut at 16384
    EXPECT_TRUE(read == notes);
    ASSERT_EQ(h.breakouts.size(), 2u);
    EXPECT_EQ(h.breakouts[0].BoType, BO_DELETED);
    EXPECT_EQ(h.breakouts[1].BoType, BO_CHANGED);
    // The moved occurrence keeps its new hours and its original time.
    EXPECT_EQ(FileTimeText(h.breakouts[1].BoStart), FileTimeText(UtcTime(2030, 3, 18, 18, 0)));
    EXPECT_EQ(FileTimeText(h.breakouts[1].BoEnd), FileTimeText(UtcTime(2030, 3, 18, 19, 0)));
    EXPECT_EQ(FileTimeText(h.breakouts[1].BoOrig), FileTimeText(UtcTime(2030, 3, 18, 14, 0)));
    EXPECT_STREQ(h.breakouts[1].BoSubject, "weekly sync (moved)");
    EXPECT_STREQ(h.breakouts[1].BoLocation, "Caf\u00e9 \u6771\u4eac");
    EXPECT_EQ(h.recips, (std::vector<std::string>{"31|Chair|chair@example.com|0", "3|Bea|bea@example.com|1",
                                                  "11|Cy|cy@example.com|3", "12|Hall 2|hall2@example.com|2"}));
    EXPECT_STREQ(h.fields.UNID, "weekly-sync@example.com");
    EXPECT_STREQ(h.fields.MessageId, "weekly-sync@example.com");

    const auto ids = ObjectIds();
    ASSERT_EQ(ids.size(), 1u);
    const auto id = DecodeGlobalObjectId(ids[0]);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->creationTime, 0u);
    EXPECT_EQ(id->data, std::string("vCal-Uid\x01\x00\x00\x00weekly-sync@example.com", 35) + '\0');
    // The changed occurrence is also an exception attachment: hidden, its
    // original start on the series' clock (New York), its embedded
    // appointment titled and timed as the occurrence.
    ASSERT_EQ(Exceptions().size(), 1u);
    EXPECT_EQ(Exceptions()[0], "weekly sync (moved)|" + FileTimeText(UtcTime(2030, 3, 18, 10, 0)) + "|" +
                                   FileTimeText(UtcTime(2030, 3, 18, 18, 0)));
    const auto state = Written({{&PsetidAppointment, 0x8217, mapi::PT_LONG}});
    EXPECT_EQ(state[0][0], "3");  // a received meeting
}

// The importance is written as PR_IMPORTANCE and read back unchanged; a
// value off the scale comes back normal.
TEST_F(AppointmentWriterTest, TheImportanceRoundTrips) {
    const struct {
        int importance, read;
    } cases[] = {{IMPORTANCE_LOW, IMPORTANCE_LOW},
                 {IMPORTANCE_NORMAL, IMPORTANCE_NORMAL},
                 {IMPORTANCE_HIGH, IMPORTANCE_HIGH},
                 {7, IMPORTANCE_NORMAL}};
    OpenTarget();
    for (const auto& c : cases) {
        mdat& r = Appointment(("importance " + std::to_string(c.importance)).c_str());
        r.Importance = c.importance;
        ASSERT_EQ(WriteCals(&r, "", work_.c_str()), WRITE_OK) << Log();
    }
    ReadBack();
    ASSERT_EQ(HandedOn().size(), std::size(cases)) << Log();
    for (const auto& c : cases) {
        const std::string title = "importance " + std::to_string(c.importance);
        const auto h = std::find_if(HandedOn().begin(), HandedOn().end(),
                                    [&](const Handed& x) { return title == x.fields.ApptTitle; });
        ASSERT_NE(h, HandedOn().end()) << title;
        EXPECT_EQ(h->fields.Importance, c.read) << title;
    }
}

TEST_F(AppointmentWriterTest, UnidsGiveTheIdentifierAndTimeZoneDefinitionsFollowD289) {
    OpenTarget("/D230^/D289^");
    const std::string outlook = "040000008200e00074c5b7101a82e00800000000a0b1c2d3e4f5a60100000000000000001000000"
                                "0112233445566778899aabbccddeeff00";
    mdat& a = Appointment("known");
    com_strncpy(a.UNID, outlook.c_str(), sizeof a.UNID - 1);
    ASSERT_EQ(WriteCals(&a, "", work_.c_str()), WRITE_OK) << Log();
    mdat& b = Appointment("vcal");
    com_strncpy(b.UNID, "abc", sizeof b.UNID - 1);
    ASSERT_EQ(WriteCals(&b, "", work_.c_str()), WRITE_OK) << Log();
    const auto props = Written({{&PsetidMeeting, 0x0003, mapi::PT_BINARY},
                                {&PsetidAppointment, 0x825E, mapi::PT_BINARY},
                                {&PsetidAppointment, 0x8234, mapi::PT_UNSPECIFIED}});
    ASSERT_EQ(props.size(), 2u);
    std::set<std::string> ids = {HexOfBytes(props[0][0]), HexOfBytes(props[1][0])};
    EXPECT_TRUE(ids.count(outlook.substr(0, outlook.size() - outlook.size() % 2)));
    const std::string vcal = ids.count(HexOfBytes(props[0][0])) && HexOfBytes(props[0][0]) != outlook ? props[0][0] : props[1][0];
    const auto decoded = DecodeGlobalObjectId(vcal);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(vcal.size(), 56u);
    EXPECT_EQ(decoded->creationTime, 0u);
    EXPECT_EQ(decoded->data, std::string("vCal-Uid\x01\x00\x00\x00" "abc", 15) + '\0');
    EXPECT_EQ(props[0][1].size(), 76u + 2 * std::string("Eastern Standard Time").size());
}

// Whole-day entries as the readers hand them on, in New York (UTC-5, from
// 10 March 2030 UTC-4): each is written from the local midnight of its first
// day to the one after its last, as UTC instants, with whole days as its
// duration. Outlook's own form, midnight to the next midnight, is one day:
// the end's midnight closes the day, it opens no second one.
TEST_F(AppointmentWriterTest, WholeDayEntriesSpanTheLocalDays) {
    const struct {
        const char* form;
        FILETIME start, end;
        FILETIME wantStart, wantEnd;
        const char* duration;
    } cases[] = {
        {"midnight to midnight", UtcTime(2030, 3, 4, 5, 0), UtcTime(2030, 3, 5, 5, 0), UtcTime(2030, 3, 4, 5, 0),
         UtcTime(2030, 3, 5, 5, 0), "1440"},
        {"00:00 to 23:59", UtcTime(2030, 3, 4, 5, 0), UtcTime(2030, 3, 5, 4, 59), UtcTime(2030, 3, 4, 5, 0),
         UtcTime(2030, 3, 5, 5, 0), "1440"},
        {"no length", UtcTime(2030, 3, 4, 5, 0), UtcTime(2030, 3, 4, 5, 0), UtcTime(2030, 3, 4, 5, 0),
         UtcTime(2030, 3, 5, 5, 0), "1440"},
        {"noon to midnight", UtcTime(2030, 3, 4, 17, 0), UtcTime(2030, 3, 5, 5, 0), UtcTime(2030, 3, 4, 5, 0),
         UtcTime(2030, 3, 5, 5, 0), "1440"},
        {"dates at noon UTC", UtcTime(2030, 3, 4, 12, 0), UtcTime(2030, 3, 6, 12, 0), UtcTime(2030, 3, 4, 5, 0),
         UtcTime(2030, 3, 6, 5, 0), "2880"},
        {"two days over the change", UtcTime(2030, 3, 9, 5, 0), UtcTime(2030, 3, 11, 4, 0), UtcTime(2030, 3, 9, 5, 0),
         UtcTime(2030, 3, 11, 4, 0), "2880"},
        {"noon UTC over the change", UtcTime(2030, 3, 9, 12, 0), UtcTime(2030, 3, 10, 12, 0),
         UtcTime(2030, 3, 9, 5, 0), UtcTime(2030, 3, 10, 5, 0), "1440"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        OpenTarget();
        mdat& r = Appointment("holiday");
        r.ApptType = APPT_ALLDAY;
        r.StartDate = c.start;
        r.EndDate = c.end;
        ASSERT_EQ(WriteCals(&r, "", work_.c_str()), WRITE_OK) << Log();
        const auto props = Written({{&PsetidAppointment, 0x8213, mapi::PT_LONG},
                                    {&PsetidAppointment, 0x8215, mapi::PT_BOOLEAN},
                                    {&PsetidAppointment, 0x820D, mapi::PT_SYSTIME},
                                    {&PsetidAppointment, 0x820E, mapi::PT_SYSTIME}});
        ASSERT_EQ(props.size(), 1u);
        EXPECT_EQ(props[0], (std::vector<std::string>{c.duration, "1", FileTimeText(c.wantStart), FileTimeText(c.wantEnd)}));
        CloseTarget();
    }
}

// A yearly whole-day series keeps its day: the pattern starts on that local
// date and each occurrence runs from midnight to midnight.
TEST_F(AppointmentWriterTest, AWholeDaySeriesRepeatsItsLocalDay) {
    OpenTarget();
    mdat& r = Appointment("birthday");
    r.AllDay = 1;
    r.StartDate = UtcTime(2030, 7, 4, 4, 0);
    r.EndDate = UtcTime(2030, 7, 5, 4, 0);
    r.Recur_Type = RECUR_YEARLY;
    r.Interval = 1;
    r.Month = 7;
    r.Day = 4;
    r.EndType = RECUR_END_NEVER;
    ASSERT_EQ(WriteCals(&r, "", work_.c_str()), WRITE_OK) << Log();
    const auto props = Written({{&PsetidAppointment, 0x8216, mapi::PT_BINARY},
                                {&PsetidAppointment, 0x8213, mapi::PT_LONG},
                                {&PsetidAppointment, 0x820D, mapi::PT_SYSTIME}});
    ASSERT_EQ(props.size(), 1u);
    const oxocal::Pattern p = oxocal::Decode(props[0][0]);
    ASSERT_TRUE(p.complete);
    FILETIME july4{};
    com_Create_FileTime(7, 4, 2030, 0, 0, 0, &july4);
    EXPECT_EQ(p.startDate, FileTimeToMinutes(july4, true));
    EXPECT_EQ(p.startTimeOffset, 0u);
    EXPECT_EQ(p.endTimeOffset, 1440u);
    EXPECT_EQ(props[0][1], "1440");
    EXPECT_EQ(props[0][2], FileTimeText(UtcTime(2030, 7, 4, 4, 0)));
}

// Reminders as the store keeps them, and as the reader gives them back: the
// lead before the start (negative after it, an alarm at the start 0), the
// signal time it gives; a reminder entry without a lead takes /D47's. A
// single entry of the past keeps its reminder with no signal to come.
TEST_F(AppointmentWriterTest, RemindersKeepTheirLead) {
    const struct {
        const char* title;
        int year, reminder, lead;
        short type;
        const char *set, *delta;  // as written
        FILETIME signal;          // as written; none for a zero
        int readLead;
    } cases[] = {
        {"before", 2030, 1, 15, APPT_APPOINTMENT, "1", "15", UtcTime(2030, 3, 4, 14, 45), 15},
        {"after", 2030, 1, -30, APPT_APPOINTMENT, "1", "-30", UtcTime(2030, 3, 4, 15, 30), -30},
        {"at the start", 2030, 1, 0, APPT_APPOINTMENT, "1", "0", UtcTime(2030, 3, 4, 15, 0), 0},
        {"a lead alone", 2030, 0, 10, APPT_APPOINTMENT, "1", "10", UtcTime(2030, 3, 4, 14, 50), 10},
        {"a reminder entry", 2030, 0, 0, APPT_REMINDER, "1", "20", UtcTime(2030, 3, 4, 14, 40), 20},
        {"in the past", 2001, 1, 15, APPT_APPOINTMENT, "1", "15", UtcTime(4501, 1, 1, 0, 0), 15},
        {"none", 2030, 0, 0, APPT_APPOINTMENT, "", "", {}, 0},
    };
    OpenTarget("/D47^20^");
    for (const auto& c : cases) {
        mdat& r = Appointment(c.title);
        r.StartDate = UtcTime(c.year, 3, 4, 15, 0);
        r.EndDate = UtcTime(c.year, 3, 4, 16, 0);
        r.Reminder = c.reminder;
        r.Reminder_Period = c.lead;
        r.ApptType = c.type;
        ASSERT_EQ(WriteCals(&r, "", work_.c_str()), WRITE_OK) << Log();
    }
    const auto written = Written({{&PsetidCommon, 0x8503, mapi::PT_BOOLEAN},
                                  {&PsetidCommon, 0x8501, mapi::PT_LONG},
                                  {&PsetidCommon, 0x8560, mapi::PT_SYSTIME}});
    ASSERT_EQ(written.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].title);
        const FILETIME& at = cases[i].signal;
        const std::string signal = at.dwHighDateTime || at.dwLowDateTime ? FileTimeText(at) : "";
        EXPECT_EQ(written[i], (std::vector<std::string>{cases[i].set, cases[i].delta, signal}));
    }
    ReadBack();
    ASSERT_EQ(HandedOn().size(), std::size(cases)) << Log();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].title);
        EXPECT_EQ(HandedOn()[i].fields.Reminder, cases[i].set[0] ? 1 : 0);
        EXPECT_EQ(HandedOn()[i].fields.Reminder_Period, cases[i].readLead);
    }
}

// InitWrite opens the calendar for calendar folders and WriteMsg writes
// calendar records into it.
TEST_F(AppointmentWriterTest, InitWriteAndWriteMsgTakeCalendarRecords) {
    OpenTarget();
    CloseConvertCals();
    mdat folderRecord{};
    ASSERT_EQ(InitWrite(&folderRecord, "Personal Folders^Calendar", 1, FCLASS_CALENDAR), INITWRITE_READY) << Log();
    ASSERT_EQ(WriteMsg(&Appointment("through WriteMsg"), "", work_.c_str(), 0), WRITE_OK) << Log();
    CloseWrite(FCLASS_CALENDAR);
    ReadBack();
    ASSERT_EQ(HandedOn().size(), 1u) << Log();
    EXPECT_STREQ(HandedOn()[0].fields.ApptTitle, "through WriteMsg");
}

// A store that does not save fails the item (the job counts it as not
// written); under /D219 an entry without an open group folder makes no
// message.
TEST_F(AppointmentWriterTest, FailuresAreReportedAsNotWritten) {
    OpenTarget();
    mapi::Faults().failSaveMessage = 1;
    EXPECT_EQ(WriteCals(&Appointment("unsaved"), "", work_.c_str()), WRITE_ITEM_FAILED);
    mapi::Faults().failSaveMessage = 0;
    CloseTarget();

    OpenTarget("/D219^");
    EXPECT_EQ(WriteCals(&Appointment("no group"), "", work_.c_str()), WRITE_ITEM_FAILED);
    EXPECT_NE(Log().find("no calendar folder is open"), std::string::npos);
    mdat& grouped = Appointment("grouped");
    com_strncpy(grouped.AbookName, "Team A", sizeof grouped.AbookName - 1);
    EXPECT_EQ(WriteCals(&grouped, "", work_.c_str()), WRITE_OK) << Log();
    CloseTarget();
    LogOn(pst_, "^Team A {", "America/New_York");
    Read();
    ASSERT_EQ(HandedOn().size(), 1u) << Log();
    EXPECT_STREQ(HandedOn()[0].fields.ApptTitle, "grouped");
}

// With /D226 the same meeting written in two runs keeps one identifier, and
// a meeting the calendar already holds is not written again.
TEST_F(AppointmentWriterTest, TheMeetingDatabaseKeepsOneIdentifierPerMeeting) {
    com_SetGlobal(GLOBAL_MEETINGDIR, 0, machine_->Dir().c_str());
    for (const std::string& dsn : {std::string(), machine_->Dir() + "meetings.db"}) {
        SCOPED_TRACE(dsn);
        std::filesystem::remove(machine_->Dir() + "MeetingDb.dat");
        std::vector<std::string> ids;
        for (const char* name : {"run1.pst", "run2.pst"}) {
            OpenTarget(dsn.empty() ? "/D226^" : "/D226^" + dsn + "^", name);
            mdat& r = Appointment("planning");
            com_strncpy(r.OrganizerEmail, "chair@example.com", sizeof r.OrganizerEmail - 1);
            Attendee(r, "Bea", "bea@example.com", RECIP_TO);
            ASSERT_EQ(WriteCals(&r, "", work_.c_str()), WRITE_OK) << Log();
            // The same meeting again: the calendar holds it now.
            mdat& again = Appointment("planning");
            com_strncpy(again.OrganizerEmail, "chair@example.com", sizeof again.OrganizerEmail - 1);
            Attendee(again, "Bea", "bea@example.com", RECIP_TO);
            ASSERT_EQ(WriteCals(&again, "", work_.c_str()), WRITE_OK);
            const auto written = ObjectIds();
            ASSERT_EQ(written.size(), 1u) << Log();
            ids.push_back(written[0]);
            CloseTarget();
        }
        EXPECT_EQ(ids[0], ids[1]);
        // A later run into the same calendar finds the meeting there.
        OpenTarget(dsn.empty() ? "/D226^" : "/D226^" + dsn + "^", "run2.pst", false);
        mdat& later = Appointment("planning");
        com_strncpy(later.OrganizerEmail, "chair@example.com", sizeof later.OrganizerEmail - 1);
        Attendee(later, "Bea", "bea@example.com", RECIP_TO);
        ASSERT_EQ(WriteCals(&later, "", work_.c_str()), WRITE_OK);
        EXPECT_EQ(ObjectIds().size(), 1u);
        CloseTarget();
        EXPECT_NE(Log().find("Not importing this meeting because it is already in the user's calendar"),
                  std::string::npos);
    }
    com_SetGlobal(GLOBAL_MEETINGDIR, 0, "");
}

}  // namespace
}  // namespace mapi_testing
