// The entry writers' tests: a started client's mail database open as the
// session's, a record to fill (contacts, to-dos, meetings), calendar records
// written through WriteAPICalendar or WriteNotesVCal, the documents written.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "codec_options.h"
#include "mdat.h"
#include "notes_api_calendar.h"
#include "notes_fixture.h"
#include "notes_note_probe.h"
#include "notes_record_parts.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_vcal_writer.h"
#include "notes_write_folders.h"
#include "notes/notes_faults.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace notes::testing {

class EntryWriteFixture : public MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        gSession.db = db_;
        gSession.logonUser = "CN=Jane Doe/O=Acme";
        gSession.notesUser = "CN=Jane Doe/O=Acme";
        gSession.daylightBias = -60;
        gSession.apiCalendar = true;
        gWriteFolder = WriteFolderState{};
        gWriteFolder.pimFolder = "Contacts^Work";
        SetTextDirection(TextDirection::None);
        AllocateDescription();
        record_ = std::make_unique<mdat>();
        com_ResetObject(record_.get());
    }
    void TearDown() override {
        com_Deallocate_All(record_.get(), dir_.c_str());
        FreeDescription();
        SetFaults("");
        gSession = NotesSession{};
        gNotes = NotesSettings{};
        gWriteFolder = WriteFolderState{};
        MailFixture::TearDown();
    }

    // A one-hour meeting at the UTC time given, titled, without a zone.
    void Meeting(const char* title, int month, int day, int year, int hour) {
        com_ResetObject(record_.get());
        std::snprintf(record_->ApptTitle, sizeof record_->ApptTitle, "%s", title);
        com_Create_FileTime(month, day, year, hour, 0, 0, &record_->StartDate);
        com_Create_FileTime(month, day, year, hour + 1, 0, 0, &record_->EndDate);
        record_->AllowCounter = 1;
    }
    void Attendee(int type, const char* name, const char* address, int status) {
        AddRecipient(*record_, type, name, address, status);
    }
    // Every Monday from 2 March 2026 at 15:00 UTC, Occurrences times.
    void Weekly(int occurrences) {
        Meeting("Weekly", 3, 2, 2026, 15);
        record_->Recur_Type = RECUR_WEEKLY;
        record_->Interval = 1;
        record_->DaysOfWeek = 1 << 1;
        record_->EndType = RECUR_END_AFTER;
        record_->Occurrences = occurrences;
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
        gVCalFile = std::fopen(path.c_str(), "w");
        EXPECT_NE(gVCalFile, nullptr);
        WriteNotesVCal(record_.get(), dir_.c_str());
        EXPECT_EQ(std::fclose(gVCalFile), 0);
        gVCalFile = nullptr;
        return ReadFile(path);
    }
    int Write() { return WriteAPICalendar(record_.get(), "", dir_.c_str(), 1); }
    // The documents of the database, in note id order.
    std::vector<NOTEID> Documents() { return notes_probe::DocumentIds(db_); }

    std::unique_ptr<mdat> record_;
};

}  // namespace notes::testing
