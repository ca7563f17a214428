// A new PST as the target of velmapi's tests: a record builder, the
// target's logon and folder, and the module's own reader to read it back.
#pragma once

#include "mapi/mapi.h"
#include "mapi_machine.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_smime.h"
#include "mapi_write_target.h"
#include "module.h"
#include "run_program.h"
#include "velcore.h"
#include "velcore_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace mapi_testing {

// What the reader handed on: one text per item.
struct ReadBack {
    // Each list grows in read order. ReadInbox clears only subjects, so the parts, recipients,
    // ids, importances and statuses of an earlier read stay unless the test resets Back().
    std::vector<std::string> subjects;
    std::vector<std::string> parts;    // "subject: name|type|text" per part
    std::vector<std::string> recips;   // "subject: type|name|address"
    std::vector<std::string> messageIds;
    std::vector<std::string> importances;  // "subject: importance|priority"
    // One entry per call of BackStatus, in call order.
    std::vector<int> statuses;
    // The directory where BackOutput finds each part's file.
    std::string workDir;
};
// One object shared by the callbacks below and by the tests; SetUp replaces it with an empty one
// for every test.
inline ReadBack& Back() {
    static ReadBack back;
    return back;
}

// Output callback for ConvertFolder. It records the item's subject, Message-ID and
// "importance|priority", then each part as "subject: name|type|content", then each recipient. A
// part holding an embedded message shows that message's subject. Any other part's content is read
// from its file in workDir, named by PART_FILE_FORMAT from the record's Gen and the part index.
inline int BackOutput(mdat* r, const char*, const char*, int) {
    ReadBack& b = Back();
    b.subjects.push_back(r->Subject);
    b.messageIds.push_back(r->MessageId);
    b.importances.push_back(std::string(r->Subject) + ": " + std::to_string(r->Importance) + "|" +
                            std::to_string(r->Priority));
    for (int i = 0; i < r->nparts; ++i) {
        char path[1024];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, b.workDir.c_str(), r->Gen, i);
        const mdat_part* p = r->PartList[i];
        b.parts.push_back(std::string(r->Subject) + ": " + p->PartName + "|" + std::to_string(p->PartType) + "|" +
                          (p->SubMsg ? std::string(p->SubMsg->Subject) : ReadWhole(path)));
    }
    for (int i = 0; i < r->nrecip; ++i)
        b.recips.push_back(std::string(r->Subject) + ": " + std::to_string(r->RecipList[i]->RecipType) + "|" +
                           r->RecipList[i]->RecipName + "|" + r->RecipList[i]->RecipEmail);
    return 0;
}

// Status callback: keeps each item's status in call order, skipped items included.
inline int BackStatus(mdat*, const char*, int status, int*, int*, int*) {
    Back().statuses.push_back(status);
    return 0;
}

class MapiWriterTest : public mapi_testing::SeededSuite {
protected:
    // Every test starts from default settings, no faults, an empty Back() and a fresh directory.
    void SetUp() override {
        Settings() = MapiSettings{};
        mapi::Faults() = mapi::FaultKnobs{};
        mapi::Faults().noSleep = true;
        Back() = ReadBack{};
        Session().pstPath.clear();  // the first PST of a job names the roll-over files
        // The counter gives each SetUp its own "wN/" directory, so tests that call TearDown and
        // SetUp once per case never share a PST.
        static int n = 0;
        dir_ = machine_->Dir() + "w" + std::to_string(++n) + "/";
        work_ = dir_ + "work/";
        std::filesystem::create_directories(work_);
        Back().workDir = work_;
        com_Initialize(work_.c_str(), work_.c_str(), "", VELMORA_PROGRAM_DIR "/");
        // The master log goes next to the PST so that Log() can read it back.
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (dir_ + "master.log").c_str());
    }
    // Undoes SetUp in reverse order: the record, the logon, the write target and S/MIME state,
    // then the core. The fault knobs are reset last, since a test may have left them set.
    void TearDown() override {
        com_Deallocate_All(&record_, work_.c_str());
        Logoff(1);
        ResetWriteTarget();
        ResetSmime();
        com_Terminate();
        mapi::Faults() = mapi::FaultKnobs{};
    }

    // Logs on to the PST file Name below the test's directory as a target
    // and opens its folder "Inbox".
    void OpenTarget(const std::string& switches, const std::string& name = "a.pst") {
        // The switches are applied before Logon, so they are in force for the whole write.
        com_UpdateParams(switches.c_str());
        char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
        std::snprintf(database, sizeof database, "%s%s", dir_.c_str(), name.c_str());
        ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 0, 0, "OUTLOOK", nullptr),
                  LOGON_OK);
        // Write only works after InitWrite returns INITWRITE_READY; every item written goes into
        // "Inbox" as mail.
        ASSERT_EQ(InitWrite(&record_, "Inbox", 1, FCLASS_MAIL), INITWRITE_READY);
    }

    // Reads folder "Inbox" of a PST back with the module's reader.
    void ReadInbox(const std::string& name = "a.pst", const std::string& switches = "") {
        // The writer is closed and logged off before the same file is opened again, so the reader
        // sees what CloseWrite left in the file.
        CloseWrite(0);
        Logoff(1);
        ResetWriteTarget();
        Back().subjects.clear();
        com_UpdateParams(switches.c_str());
        char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
        std::snprintf(database, sizeof database, "%s%s", dir_.c_str(), name.c_str());
        // This logon differs from OpenTarget's only in the third of its four numeric flags.
        ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 1, 0, "OUTLOOK", nullptr),
                  LOGON_OK);
        Listed().clear();
        GetFolderNames("", Collect);
        int folder = -1;
        // If several listed folders hold "^Inbox {", the last one is read; if none does, the test
        // fails.
        for (size_t i = 0; i < Listed().size(); ++i)
            if (Listed()[i].find("^Inbox {") != std::string::npos) folder = static_cast<int>(i);
        ASSERT_GE(folder, 0);
        mdat reader{};
        int items = 0, attachments = 0;
        // Reads into a local record through BackOutput and BackStatus; the item and attachment
        // counts it returns are not checked.
        ConvertFolder(&reader, BackOutput, folder, "", "", "", "", 0, 100, nullptr, work_.c_str(), &items,
                      &attachments, BackStatus);
        com_Deallocate_All(&reader, work_.c_str());
    }

    // A record to write: a subject, a sender, the given parts (name, type,
    // content, content id) and two recipients.
    struct Part {
        const char* name;
        int type;
        std::string text;
        const char* contentId = "";
    };
    // Frees the previous record, then fills record_ with the subject (cut to fit, with room for
    // its terminator), a fixed sender, the parts in order and two recipients: Bob as To and Cy as
    // Cc.
    mdat& Record(const std::string& subject, const std::vector<Part>& parts) {
        com_Deallocate_All(&record_, work_.c_str());
        record_.ObjectType = OBJ_MAIL;
        com_strncpy(record_.Subject, subject.c_str(), sizeof record_.Subject - 1);
        std::strcpy(record_.SenderName, "Ann Example");
        std::strcpy(record_.SenderEmail, "ann@example.com");
        for (const Part& p : parts) AddPart(record_, p);
        const char* const recips[][2] = {{"Bob", "bob@example.com"}, {"Cy", "cy@example.com"}};
        for (int i = 0; i < 2; ++i) {
            mdat_recip* r = com_AllocRecip(&record_);
            std::strcpy(r->RecipName, recips[i][0]);
            std::strcpy(r->RecipEmail, recips[i][1]);
            r->RecipType = i == 0 ? RECIP_TO : RECIP_CC;
            ++record_.nrecip;
        }
        return record_;
    }
    // Writes the part's text to the file named for index nparts of this record, then counts the
    // part, so the name must be built before nparts is raised. A failed ASSERT_NE here ends only
    // AddPart, not the test.
    void AddPart(mdat& record, const Part& p) {
        mdat_part* part = com_AllocPart(&record);
        ASSERT_NE(part, nullptr);
        com_strncpy(part->PartName, p.name, sizeof part->PartName - 1);
        com_strncpy(part->ContentId, p.contentId, sizeof part->ContentId - 1);
        part->PartType = p.type;
        part->Len = static_cast<int>(p.text.size());
        char path[1024];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, work_.c_str(), record.Gen, record.nparts);
        std::FILE* f = std::fopen(path, "wb");
        std::fwrite(p.text.data(), 1, p.text.size(), f);
        std::fclose(f);
        ++record.nparts;
    }
    int Write() { return WriteMsg(&record_, "", work_.c_str(), 1); }
    // The work directory's log first, then the master log set up in SetUp.
    std::string Log() const { return ReadWhole(work_ + "vlmaster.log") + ReadWhole(dir_ + "master.log"); }

    std::string dir_, work_;
    mdat record_{};
};

}  // namespace mapi_testing
