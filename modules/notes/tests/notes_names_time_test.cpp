// Names and dates as the writers put them into items.
#include "notes_names_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "notes/notes_api.h"
#include "notes_fixture.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "process_zone.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

// Each test gets a freshly reset record, and TearDown puts gNotes and the logon user back to their
// defaults so that switches set by one test do not carry into the next.
class NotesNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        record_ = std::make_unique<mdat>();
        com_ResetObject(record_.get());
    }
    void TearDown() override {
        com_Deallocate_All(record_.get(), "");
        gNotes = NotesSettings{};
        gSession.logonUser.clear();
    }
    // Fills both sender fields with snprintf, which cuts the text to the field size and ends it
    // with a terminator, then formats with index -1 and returns what was left in AddressBuffer().
    const char* Sender(const char* name, const char* address) {
        std::snprintf(record_->SenderName, sizeof record_->SenderName, "%s", name);
        std::snprintf(record_->SenderEmail, sizeof record_->SenderEmail, "%s", address);
        FormatNotesAddress(record_.get(), -1);
        return AddressBuffer();
    }
    std::unique_ptr<mdat> record_;
};

// With useAddr, a "CN=" name is kept, an internet address becomes a quoted name in angle brackets,
// and an empty or "/O=" address falls back to the name. With useAddr2, the bare address is
// returned without brackets. With neither switch, the name wins, and the address is used only when
// the name is empty.
TEST_F(NotesNamesTest, AddressSwitchesChooseTheText) {
    struct Case {
        bool useAddr, useAddr2;
        const char *name, *address, *expected;
    } const cases[] = {
        {true, false, "Jane Doe", "CN=Jane Doe/O=Acme", "CN=Jane Doe/O=Acme"},
        {true, false, "Jane Doe", "jane@acme.example", "\"Jane Doe\" <jane@acme.example>"},
        {true, false, "Jane Doe", "", "Jane Doe"},
        {true, false, "Jane Doe", "/O=Acme/OU=Mail/CN=jane", "Jane Doe"},
        {false, true, "Jane Doe", "<jane@acme.example>", "jane@acme.example"},
        {false, true, "Jane Doe", "jane@acme.example", "jane@acme.example"},
        {false, true, "Jane Doe", "", "Jane Doe"},
        {false, false, "Jane Doe", "jane@acme.example", "Jane Doe"},
        {false, false, "", "jane@acme.example", "jane@acme.example"},
        {false, false, "", "", ""},
    };
    for (const Case& c : cases) {
        gNotes.useAddr = c.useAddr;
        gNotes.useAddr2 = c.useAddr2;
        // The name and address are added to the failure message because the loop would not
        // otherwise show which row failed.
        EXPECT_STREQ(Sender(c.name, c.address), c.expected) << c.name << " " << c.address;
    }
}

// With qor2 on, formatting recipient 0 gives the logon user instead of the mailbox address. The
// sender check then gives the address where a named sender gave its name before.
TEST_F(NotesNamesTest, DeploymentModeNamesTheLogonUserForTheMailbox) {
    gNotes.qor2 = true;
    gSession.logonUser = "CN=Ops/O=Acme";
    std::snprintf(record_->DisplayName, sizeof record_->DisplayName, "Box@Acme.example");
    mdat_recip* recip = com_AllocRecip(record_.get());
    std::snprintf(recip->RecipName, sizeof recip->RecipName, "Mailbox");
    std::snprintf(recip->RecipEmail, sizeof recip->RecipEmail, "box@acme.example");
    // The count is set by hand to 1, so the index 0 passed below falls inside it.
    record_->nrecip = 1;
    FormatNotesAddress(record_.get(), 0);
    EXPECT_STREQ(AddressBuffer(), "CN=Ops/O=Acme");
    EXPECT_STREQ(Sender("Ann", "ann@acme.example"), "ann@acme.example");
}

class NotesTimeTest : public notes::testing::ClientFixture {
protected:
    // The daylight bias is reset before the base fixture tears down, so the next test starts with
    // a bias of 0.
    void TearDown() override {
        gSession.daylightBias = 0;
        ClientFixture::TearDown();
    }
    // Converts the stored instant into wall-clock parts in the process zone.
    static notes::TIME LocalParts(const notes::TIMEDATE& t) {
        notes::TIME parts;
        parts.GM = t;
        notes::TimeToPartsInZone(&parts);
        return parts;
    }
};

TEST_F(NotesTimeTest, DateTextsFollowTheClientsDateOrder) {
    ScopedProcessZone zone("America/New_York");
    // Under every DateOrder setting, including none, the arguments 3, 2024, 5, 14, 7 mean 14:07 on
    // 5 March 2024. The date order does not reorder them.
    for (const char* order : {"", "DateOrder=YMD\n", "DateOrder=DMY\n", "DateOrder=MDY\n"}) {
        Start(order);
        const notes::TIME parts = LocalParts(NotesTimeFromText(NOTES_TIME_DATETIME, nullptr, 3, 2024, 5, 14, 7));
        EXPECT_EQ(parts.year, 2024) << order;
        EXPECT_EQ(parts.month, 3) << order;
        EXPECT_EQ(parts.day, 5) << order;
        EXPECT_EQ(parts.hour, 14) << order;
        EXPECT_EQ(parts.minute, 7) << order;
        // Ends the session so that the next Start reads the next settings text.
        notes::NotesTerm();
    }
}

// 18:07:59 UTC on 1 July is 14:07:59 in New York, which is 4 hours behind in summer. 18:07 on 15
// January is 5 hours behind, so the hour is 13.
TEST_F(NotesTimeTest, AUtcDateInDaylightTimeKeepsItsInstantToTheSecond) {
    ScopedProcessZone zone("America/New_York");
    Start();
    gSession.daylightBias = -60;
    FILETIME utc{};
    ASSERT_EQ(com_Create_FileTime(7, 1, 2024, 18, 7, 59, &utc), 1);
    const notes::TIME summer = LocalParts(NotesTimeFromText(NOTES_TIME_DATETIME, &utc, 0, 0, 0, 0, 0));
    EXPECT_EQ(summer.hour, 14);
    EXPECT_EQ(summer.minute, 7);
    EXPECT_EQ(summer.second, 59) << "a message date keeps its seconds";
    ASSERT_EQ(com_Create_FileTime(1, 15, 2024, 18, 7, 0, &utc), 1);
    const notes::TIME winter = LocalParts(NotesTimeFromText(NOTES_TIME_DATETIME, &utc, 0, 0, 0, 0, 0));
    EXPECT_EQ(winter.hour, 13);
}

// A date-only value carries ALLDAY and prints as 03/05/2024. A time-only value carries ANYDAY and
// hundredths of a second since midnight: (14·3600 + 7·60)·100 = 5,082,000. Month 13 or day 40
// gives all-zero innards.
TEST_F(NotesTimeTest, KindsGiveDateOnlyTimeOnlyAndEmptyValues) {
    ScopedProcessZone zone("Asia/Kolkata");
    Start();
    const notes::TIMEDATE date = NotesTimeFromText(NOTES_TIME_DATE, nullptr, 3, 2024, 5, 14, 7);
    EXPECT_EQ(date.Innards[0], notes::ALLDAY);
    char text[64] = "";
    notes::TimeToText(&date, text, sizeof text, nullptr);
    EXPECT_STREQ(text, "03/05/2024");
    const notes::TIMEDATE time = NotesTimeFromText(NOTES_TIME_TIME, nullptr, 3, 2024, 5, 14, 7);
    EXPECT_EQ(time.Innards[1], notes::ANYDAY);
    EXPECT_EQ(time.Innards[0], static_cast<notes::DWORD>((14 * 3600 + 7 * 60) * 100));
    const notes::TIMEDATE bad = NotesTimeFromText(NOTES_TIME_DATETIME, nullptr, 13, 2024, 40, 14, 7);
    EXPECT_EQ(bad.Innards[0], 0u);
    EXPECT_EQ(bad.Innards[1], 0u);
}

// TimeToParts, unlike TimeToPartsInZone, reports zone 0 without daylight time, so 18:07 UTC stays
// at hour 18 even though the process runs in New York.
TEST_F(NotesTimeTest, PartsAreTakenInUtcWithoutAZone) {
    ScopedProcessZone zone("America/New_York");
    FILETIME utc{};
    ASSERT_EQ(com_Create_FileTime(7, 1, 2024, 18, 7, 0, &utc), 1);
    notes::TIME parts;
    parts.GM = NotesTimeFromParts(&utc, 0, 0, 0, 0, 0);
    notes::TimeToParts(&parts);
    EXPECT_EQ(parts.zone, 0);
    EXPECT_FALSE(parts.dst);
    EXPECT_EQ(parts.hour, 18);
    EXPECT_EQ(parts.day, 1);
}

}  // namespace
