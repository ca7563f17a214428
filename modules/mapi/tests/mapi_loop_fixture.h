// The read loop's test fixture: a seeded PST of one folder "F", a logon to
// it and callbacks that note what each item carried.
#pragma once

#include "mapi/mapi.h"
#include "mapi_machine.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "module.h"
#include "run_program.h"
#include "velcore.h"
#include "velcore_console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mapi_testing {

// What the callbacks saw.
struct Seen {
    std::vector<std::string> subjects;  // each item handed to OutputMsg
    std::vector<int> statuses;          // each StatusMsg call
    std::vector<std::string> parts;     // "name|type|text" of the last item handed on
    std::vector<std::string> charsets;  // the charset of each of those parts
    std::vector<std::string> recips;    // "type|name|address" of the last item handed on
    std::string sender;
    mdat header{};                      // the scalar fields of the last item handed on
    int stopAt = 0;                     // OutputMsg answers 1235 at this call
    std::string workDir;
};
inline Seen& Calls() {
    static Seen seen;
    return seen;
}

inline int Output(mdat* r, const char*, const char*, int) {
    Seen& s = Calls();
    s.subjects.push_back(r->Subject);
    s.sender = std::string(r->SenderName) + " <" + r->SenderEmail + ">";
    std::memcpy(&s.header, r, sizeof s.header);
    s.parts.clear();
    s.charsets.clear();
    for (int i = 0; i < r->nparts; ++i) {
        char path[1024];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, s.workDir.c_str(), r->Gen, i);
        const mdat* sub = r->PartList[i]->SubMsg;
        s.parts.push_back(std::string(r->PartList[i]->PartName) + "|" + std::to_string(r->PartList[i]->PartType) +
                          "|" + (sub ? std::string(sub->Subject) + " in " + std::to_string(sub->nparts) + " parts"
                                     : mapi_testing::ReadWhole(path)));
        s.charsets.push_back(r->PartList[i]->Charset);
    }
    s.recips.clear();
    for (int i = 0; i < r->nrecip; ++i)
        s.recips.push_back(std::to_string(r->RecipList[i]->RecipType) + "|" + r->RecipList[i]->RecipName + "|" +
                           r->RecipList[i]->RecipEmail);
    return static_cast<int>(s.subjects.size()) == s.stopAt ? OUTPUT_STOP_JOB : 0;
}

inline int Status(mdat*, const char*, int status, int*, int*, int*) {
    Calls().statuses.push_back(status);
    return 0;
}

inline std::string Messages(int count, const std::string& extra) {
    std::string list;
    for (int i = 1; i <= count; ++i)
        list += std::string(list.empty() ? "" : ",") + R"({"props": {"0x0037001F": "m)" + std::to_string(i) +
                "\"" + extra + "}}";
    return list;
}

inline constexpr char kNote[] = R"(, "0x001A001E": "IPM.Note")";
inline constexpr char kMarked[] = R"(, "0x001A001E": "IPM.Note", "0x3004001E": "VIA vl")";

class MapiReadLoopTest : public mapi_testing::SeededSuite {
protected:
    void SetUp() override {
        Settings() = MapiSettings{};
        mapi::Faults() = mapi::FaultKnobs{};
        mapi::Faults().noSleep = true;
        Calls() = Seen{};
        work_ = machine_->Dir() + "work/";
        std::filesystem::create_directories(work_);
        Calls().workDir = work_;
        com_Initialize(work_.c_str(), work_.c_str(), "", VELMORA_PROGRAM_DIR "/");
        // The master log in the work directory, whatever an earlier suite set.
        com_SetGlobal(GLOBAL_MASTERLOG, 0, "");
    }
    void TearDown() override {
        Logoff(1);
        com_Terminate();
        mapi::Faults() = mapi::FaultKnobs{};
    }

    // Seeds a PST with one folder "F" holding the given messages and logs on.
    void Open(const std::string& messages, const std::string& switches = "") {
        machine_->Write("f.json", R"({"display_name": "Personal Folders", "folders": [{"name": "F", "messages": [)" +
                                     messages + "]}]}");
        const std::string pst = machine_->Dir() + "f.pst";
        std::filesystem::remove(pst);
        ASSERT_EQ(RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed", {machine_->Dir() + "f.json", pst},
                             machine_->Dir() + "seed.log")
                      .exitCode,
                  0)
            << mapi_testing::ReadWhole(machine_->Dir() + "seed.log");
        com_UpdateParams(switches.c_str());
        char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
        std::snprintf(database, sizeof database, "%s", pst.c_str());
        ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 1, 0, "OUTLOOK", nullptr),
                  LOGON_OK);
        Listed().clear();
        GetFolderNames("", Collect);
        for (size_t i = 0; i < Listed().size(); ++i)
            if (Listed()[i].rfind("Personal Folders^F ", 0) == 0) folder_ = static_cast<int>(i);
        ASSERT_GE(folder_, 0);
    }
    void Convert() {
        ConvertFolder(&record_, Output, folder_, writeContext_.c_str(), "", "", "", 0, 100, nullptr, work_.c_str(), &items_,
                      &attachments_, Status);
    }

    std::string work_;
    std::string writeContext_;
    mdat record_{};
    int folder_ = -1;
    int items_ = -1, attachments_ = -1;
};

}  // namespace mapi_testing
