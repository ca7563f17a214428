// What the contact reader tests share: a work directory and the contacts the
// reader hands to a recording OutputMsg, with the statuses it reports.
#pragma once

#include "contact_csv_reader.h"
#include "temp_dir.h"
#include "velcore.h"

#include <memory>
#include <string>
#include <vector>

struct HandedContact {
    std::string first, last, email, company, birthday, title, notes;
    int entryType;
    std::vector<std::string> members;  // "name <address>"
    std::string hash;                  // the identity the duplicate test was asked about
    std::string prefix, suffix;
};

struct ContactRecorder {
    std::vector<HandedContact> contacts;
    std::vector<int> statuses;
    int answer = 0;  // what OutputMsg answers
};

inline ContactRecorder* gContactRecorder = nullptr;

inline int RecordContact(mdat* record, const char*, const char* workDir, int) {
    HandedContact one{record->FirstName, record->LastName, record->Email, record->Company,
                      record->Birthday,  record->ApptTitle, "",          record->entry_type, {}, {}, {}, {}};
    std::vector<char> notes(128 * 1024);  // more than a value of the file may hold
    com_ReadNotes(record, notes.data(), notes.size(), workDir);
    one.notes = notes.data();
    one.prefix = record->NamePrefix;
    one.suffix = record->Suffix;
    one.hash.assign(reinterpret_cast<const char*>(record->ItemHash), sizeof record->ItemHash);
    for (int i = 0; i < record->nrecip; ++i)
        one.members.push_back(std::string(record->RecipList[i]->RecipName) + " <" +
                              record->RecipList[i]->RecipEmail + ">");
    gContactRecorder->contacts.push_back(one);
    return gContactRecorder->answer;
}

inline int RecordContactStatus(mdat*, const char*, int status, int*, int*, int*) {
    gContactRecorder->statuses.push_back(status);
    return 0;
}

class ContactReaderTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        gContactRecorder = &recorder_;
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (Dir() + "vlmaster.log").c_str());
    }
    void TearDown() override {
        com_Deallocate(record_.get(), Dir().c_str());
        gContactRecorder = nullptr;
        TempDirTest::TearDown();
    }

    // Reads the file at path; answers what the reader answered.
    int ReadCsv(const std::string& path) {
        CalendarRun run(record_.get(), RecordContact, RecordContactStatus, Dir());
        const int answer = ReadContactCsv(path, run, switches_);
        itemCount_ = run.itemCount;
        return answer;
    }
    int ReadText(const std::string& text) {
        WriteFile(Dir() + "contacts.csv", text);
        return ReadCsv(Dir() + "contacts.csv");
    }

    std::string Log() const { return ReadFile(Dir() + "vlmaster.log"); }

    ContactRecorder recorder_;
    ContactSwitches switches_;
    int itemCount_ = 0;
    std::unique_ptr<mdat> record_ = std::make_unique<mdat>();
};
