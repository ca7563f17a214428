// Calendar records for the API calendar mode tests, written through
// WriteAPICalendar or WriteNotesVCal into a started client's mail database.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "codec_options.h"
#include "mdat.h"
#include "notes_api_calendar.h"
#include "notes_fixture.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_vcal_writer.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace notes::testing {

// Test base for API calendar mode. SetUp points the global session at the mail fixture's database
// and allocates one mdat record, which Meeting, Attendee and Deleted fill in before Write or VCal
// turns it into calendar text.
class ApiCalendarFixture : public MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        gSession.db = db_;
        gSession.logonUser = "CN=Jane Doe/O=Acme";
        gSession.apiCalendar = true;
        SetTextDirection(TextDirection::NoConversion);
        AllocateDescription();
        record_ = std::make_unique<mdat>();
        com_ResetObject(record_.get());
    }
    void TearDown() override {
        // TearDown undoes SetUp in reverse order: first the record's allocations, then the
        // description, then the global session and settings. These go back to default values so no
        // test sees another's state.
        com_Deallocate_All(record_.get(), dir_.c_str());
        FreeDescription();
        gSession = NotesSession{};
        gNotes = NotesSettings{};
        MailFixture::TearDown();
    }

    // A one-hour meeting at the UTC time given, titled, without a zone.
    void Meeting(const char* title, int month, int day, int year, int hour) {
        // Meeting calls com_ResetObject first, so attendees and breakouts must be added after it.
        // The end is one hour on, so hour 13 gives 13:00 to 14:00.
        com_ResetObject(record_.get());
        std::snprintf(record_->ApptTitle, sizeof record_->ApptTitle, "%s", title);
        com_Create_FileTime(month, day, year, hour, 0, 0, &record_->StartDate);
        com_Create_FileTime(month, day, year, hour + 1, 0, 0, &record_->EndDate);
        record_->AllowCounter = 1;
    }
    // Each call adds one recipient and raises nrecip by hand. Deleted does the same for breakouts.
    void Attendee(int type, const char* name, const char* address, int status) {
        mdat_recip* r = com_AllocRecip(record_.get());
        std::snprintf(r->RecipName, sizeof r->RecipName, "%s", name);
        std::snprintf(r->RecipEmail, sizeof r->RecipEmail, "%s", address);
        r->RecipType = type;
        r->RecipStatus = status;
        ++record_->nrecip;
    }
    void Deleted(int month, int day, int year, int hour) {
        mdat_breakout* b = com_AllocBreakout(record_.get());
        b->BoType = BO_DELETED;
        com_Create_FileTime(month, day, year, hour, 0, 0, &b->BoOrig);
        ++record_->breakouts;
    }
    // The calendar text WriteNotesVCal makes of the record.
    std::string VCal() {
        const std::string path = dir_ + "vcal.vcs";
        // WriteNotesVCal is given no file, so the global gVCalFile is opened first and cleared
        // after closing. The file is then read back whole.
        gVCalFile = std::fopen(path.c_str(), "w");
        EXPECT_NE(gVCalFile, nullptr);
        WriteNotesVCal(record_.get(), dir_.c_str());
        EXPECT_EQ(std::fclose(gVCalFile), 0);
        gVCalFile = nullptr;
        return ReadFile(path);
    }
    int Write() { return WriteAPICalendar(record_.get(), "", dir_.c_str(), 1); }

    std::unique_ptr<mdat> record_;
};

}  // namespace notes::testing
