// Contacts and lists in PSTs of the MAPI stand-in: seeded source folders,
// new targets written through the address-book family or InitWrite, and
// the module's own reader to read a folder back.
#pragma once

#include "mapi/mapi.h"
#include "mapi_addr_target.h"
#include "mapi_handles.h"
#include "mapi_machine.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_write_target.h"
#include "module.h"
#include "run_program.h"
#include "velcore.h"
#include "velcore_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mapi_testing {

// One contact record as the reader handed it on.
struct ReadContact {
    std::unique_ptr<mdat> fields;  // the record's own fields (lists not copied)
    std::vector<std::string> members;  // "type|name|address"
    std::string notes;
};
// Shared by the two capture callbacks and the tests. ConvertFolder's callbacks take no context
// argument, so this state has to live in one function-local static; SetUp and each looping case
// replace it with a fresh value.
struct ContactReads {
    std::vector<ReadContact> items;
    // One entry per CaptureStatus call, in the order ConvertFolder reports them, so position i
    // belongs to the i-th item the reader reported on.
    std::vector<int> statuses;
    int answer = 0;  // what OutputMsg answers
    std::string workDir;
};
// The same instance lives across all tests in the process; only assigning ContactReads{} clears
// it.
inline ContactReads& Reads() {
    static ContactReads reads;
    return reads;
}

// Output callback handed to ConvertFolder. It copies the record byte for byte, formats each
// recipient as "type|name|address", and pulls the notes through com_ReadNotes. Its return value is
// Reads().answer, which the status tests set to OUTPUT_NOT_WRITTEN or OUTPUT_STOP_JOB to steer the
// reader.
inline int CaptureContact(mdat* r, const char*, const char* workDir, int) {
    ReadContact c;
    c.fields = std::make_unique<mdat>();
    std::memcpy(c.fields.get(), r, sizeof(mdat));
    // Only the first nrecip entries of RecipList are read; a list with nrecip 0 yields an empty
    // members vector.
    for (int i = 0; i < r->nrecip; ++i)
        c.members.push_back(std::to_string(r->RecipList[i]->RecipType) + "|" + r->RecipList[i]->RecipName + "|" +
                            r->RecipList[i]->RecipEmail);
    // A 1 << 20 = 1,048,576-byte buffer, so the 20000-character notes the tests write fit whole.
    std::vector<char> notes(1 << 20);
    const int got = com_ReadNotes(r, notes.data(), notes.size(), workDir);
    // A zero or negative count from com_ReadNotes leaves notes empty, so "no notes" and a failed
    // read look the same here.
    c.notes.assign(notes.data(), got > 0 ? static_cast<size_t>(got) : 0);
    Reads().items.push_back(std::move(c));
    return Reads().answer;
}

// Keeps only the status; the other arguments are ignored and it always answers 0.
inline int CaptureStatus(mdat*, const char*, int status, int*, int*, int*) {
    Reads().statuses.push_back(status);
    return 0;
}

class MapiContactsTest : public SeededSuite {
protected:
    // Gives every test fresh settings, faults, captures and session path, plus its own directory.
    // The fault reset drops the earlier noSleep, so noSleep has to be set again after it.
    void SetUp() override {
        Settings() = MapiSettings{};
        mapi::Faults() = mapi::FaultKnobs{};
        mapi::Faults().noSleep = true;
        Reads() = ContactReads{};
        Session().pstPath.clear();
        // Counts across all tests in the process, so the third test gets the machine directory
        // plus "c3/". Seeded and target PSTs and logs of earlier tests are then never reused.
        static int n = 0;
        dir_ = machine_->Dir() + "c" + std::to_string(++n) + "/";
        work_ = dir_ + "work/";
        std::filesystem::create_directories(work_);
        Reads().workDir = work_;
        com_Initialize(work_.c_str(), work_.c_str(), "", VELMORA_PROGRAM_DIR "/");
        // Log() reads this file together with the work directory's vlmaster.log.
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (dir_ + "master.log").c_str());
    }
    // The record's allocations are freed before com_Terminate, and the targets are reset after
    // Logoff. Faults are cleared last so a fault a test set cannot reach the next test.
    void TearDown() override {
        com_Deallocate_All(&record_, work_.c_str());
        items_.clear();
        Logoff(1);
        ResetWriteTarget();
        ResetContactTarget();
        com_Terminate();
        mapi::Faults() = mapi::FaultKnobs{};
    }

    // The switches are applied through com_UpdateParams before Logon, so they hold for the whole
    // session. Callers pass 1 as reader to read a seeded or written PST and 0 to open a target for
    // writing.
    void LogOn(const std::string& pst, int reader, const std::string& switches) {
        com_UpdateParams(switches.c_str());
        char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
        // snprintf cuts a path longer than LOGON_DATABASE_CAP - 1 characters and always terminates
        // it.
        std::snprintf(database, sizeof database, "%s", pst.c_str());
        ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, reader, 0, "OUTLOOK", nullptr),
                  LOGON_OK);
    }

    // A seeded PST with the folder "Contacts" holding Messages (JSON), to read.
    void Seed(const std::string& messages, const std::string& switches = "") {
        // Fixed names, so each Seed call in a test replaces the PST of the previous one; removing
        // seed.pst first lets mapiseed build it afresh.
        const std::string json = dir_ + "seed.json", pst = dir_ + "seed.pst";
        std::filesystem::remove(pst);
        std::FILE* f = std::fopen(json.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The messages text is pasted into the JSON array as it stands, so callers pass
        // comma-separated message objects.
        std::fprintf(f, R"({"display_name": "Personal Folders", "folders": [{"name": "Contacts", "class": "IPF.Contact", "messages": [%s]}]})",
                     messages.c_str());
        std::fclose(f);
        // On failure the seeding program's log is printed with the assertion.
        ASSERT_EQ(RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed", {json, pst}, dir_ + "seed.log").exitCode, 0)
            << ReadWhole(dir_ + "seed.log");
        LogOn(pst, 1, switches);
    }

    // Reads the folder whose path ends in ^Name of the session's stores.
    void ReadFolder(const std::string& name = "Contacts") {
        // GetFolderNames reports through Collect into Listed(); the position of a name in that
        // list is what ConvertFolder gets as the folder.
        Listed().clear();
        GetFolderNames("", Collect);
        int folder = -1;
        // The trailing " {" makes the name match whole, so "^Team {" does not match a folder
        // "^Teams {". If several folders match, the last one wins.
        for (size_t i = 0; i < Listed().size(); ++i)
            if (Listed()[i].find("^" + name + " {") != std::string::npos) folder = static_cast<int>(i);
        ASSERT_GE(folder, 0);
        // A zeroed record for the reader to fill; the item and attachment counts it returns are
        // not checked.
        mdat reader{};
        int items = 0, attachments = 0;
        ConvertFolder(&reader, CaptureContact, folder, "", "", "", "", 0, 100, nullptr, work_.c_str(), &items,
                      &attachments, CaptureStatus);
        com_Deallocate_All(&reader, work_.c_str());
    }

    // A new target PST "t.pst" opened for the address-book family.
    void OpenBook(const std::string& switches = "") {
        // t.pst is not removed here. Cases that need an empty target remove it first, and a test
        // that reopens without removing keeps what an earlier run wrote.
        LogOn(dir_ + "t.pst", 0, switches);
        ASSERT_EQ(InitConvertAddr(work_.c_str()), 0);
    }

    // Closes the target and reads its folder Name back.
    void CloseAndRead(const std::string& name = "Contacts", const std::string& switches = "") {
        // The order matters: CloseConvertAddr finishes the target (the second-pass tests see
        // members.tmp gone after it), then Logoff and ResetWriteTarget drop the writing session
        // before the same file is opened again as a reader with the same switches.
        ASSERT_EQ(CloseConvertAddr(), 0);
        Logoff(1);
        ResetWriteTarget();
        LogOn(dir_ + "t.pst", 1, switches);
        ReadFolder(name);
    }

    mdat& Person(const char* first, const char* middle, const char* last) {
        // Frees the recipients and other allocations of whatever record was built before, then
        // zeroes it, so nothing from an earlier List carries over.
        com_Deallocate_All(&record_, work_.c_str());
        std::memset(static_cast<void*>(&record_), 0, sizeof record_);
        record_.ObjectType = OBJ_CONTACT;
        record_.entry_type = ENTRY_PERSON;
        std::strcpy(record_.FirstName, first);
        std::strcpy(record_.MiddleName, middle);
        std::strcpy(record_.LastName, last);
        return record_;
    }
    mdat& List(const char* name, int members) {
        com_Deallocate_All(&record_, work_.c_str());
        std::memset(static_cast<void*>(&record_), 0, sizeof record_);
        record_.ObjectType = OBJ_CONTACT;
        record_.entry_type = ENTRY_DISTLIST;
        std::strcpy(record_.ApptTitle, name);
        for (int i = 0; i < members; ++i)
            AddMember(("Member " + std::to_string(i)).c_str(), ("m" + std::to_string(i) + "@x.example").c_str());
        return record_;
    }
    // Appends one member to record_; nrecip is raised only after the member is filled, and it is
    // the count CaptureContact walks.
    void AddMember(const char* name, const char* address) {
        mdat_recip* r = com_AllocRecip(&record_);
        ASSERT_NE(r, nullptr);
        std::strcpy(r->RecipName, name);
        std::strcpy(r->RecipEmail, address);
        r->RecipType = RECIP_TO;
        ++record_.nrecip;
    }
    // Sends record_ through the address-book family; the tests expect WRITE_OK, or
    // WRITE_ITEM_FAILED when the store refuses.
    int Write() { return WriteAddr(&record_, "", work_.c_str()); }

    // The items of the session's folder ^Name with their subjects, opened.
    std::vector<std::pair<std::string, MapiRef<mapi::IMessage>>>& Items(const std::string& name = "Contacts") {
        // Clearing first releases the messages of the previous call. The returned reference stays
        // valid only until the next Items() call or until items_ is cleared.
        items_.clear();
        const FolderTable& table = Session().folders;
        for (const FolderRecord& r : table.records) {
            // Skips stores and any record whose path does not end in "^" + name. For example,
            // "Personal Folders^Contacts" is kept for "Contacts". The length check keeps the
            // compare offset from going below zero for short paths.
            if (r.IsStore() || r.path.size() < name.size() + 1 ||
                r.path.compare(r.path.size() - name.size() - 1, std::string::npos, "^" + name) != 0)
                continue;
            mapi::IMsgStore* store = table.slots[r.store];
            mapi::ULONG type = 0;
            mapi::IUnknown* raw = nullptr;
            // A folder that fails to open is skipped, so the result can have fewer items than the
            // folder holds.
            if (store->OpenEntry(static_cast<mapi::ULONG>(r.entryId.size()), r.entryId.data(), nullptr, 0, &type, &raw) !=
                mapi::S_OK)
                continue;
            MapiRef<mapi::IMAPIFolder> folder(static_cast<mapi::IMAPIFolder*>(raw));
            mapi::IMAPITable* t = nullptr;
            folder->GetContentsTable(0, &t);
            MapiRef<mapi::IMAPITable> contents(t);
            // Column order matters: index 0 is the entry id used to open each item, and index 1 is
            // the subject paired with it below.
            mapi::ULONG tags[] = {mapi::PR_ENTRYID, 0x0037001F};
            const mapi::SPropTagArray cols{2, tags};
            mapi::SRowSet* rows = nullptr;
            mapi::HrQueryAllRows(contents.get(), &cols, nullptr, nullptr, 0, &rows);
            // Holds the row set so it is freed when this folder's pass ends; a null row set simply
            // yields no items.
            MapiRows held(rows);
            for (mapi::ULONG i = 0; rows && i < rows->cRows; ++i) {
                const mapi::SBinary& id = rows->aRow[i].lpProps[0].Value.bin;
                mapi::IUnknown* item = nullptr;
                // The result is not checked, so a failed open leaves a null message in its pair.
                store->OpenEntry(id.cb, id.lpb, nullptr, 0, &type, &item);
                items_.emplace_back(PropText(rows->aRow[i].lpProps[1]),
                                    MapiRef<mapi::IMessage>(static_cast<mapi::IMessage*>(item)));
            }
        }
        return items_;
    }

    std::string Log() const { return ReadWhole(work_ + "vlmaster.log") + ReadWhole(dir_ + "master.log"); }

    // dir_ is the test's own directory (seed files, t.pst, master.log); work_ is its "work/"
    // subdirectory handed to the module.
    std::string dir_, work_;
    // The one record Person, List and AddMember build and Write sends.
    mdat record_{};
    // Messages Items() opened, each with its subject; tests clear it before logging off so the
    // messages are released first.
    std::vector<std::pair<std::string, MapiRef<mapi::IMessage>>> items_;
};

}  // namespace mapi_testing
