// The calendar and task readers' fixture: a PST seeded with one folder of a
// class, or a PST of the shared test data, a logon to it under a chosen
// zone, and callbacks that keep what each item handed on carried.
#pragma once

#include "mapi_loop_fixture.h"
#include "process_zone.h"
#include "velcore_intl.h"

#include <memory>
#include <string>
#include <vector>

namespace mapi_testing {

// What one record handed to OutputMsg carried.
struct Handed {
    mdat fields{};  // scalar fields; the element lists are copied below
    std::vector<mdat_breakout> breakouts;
    std::vector<std::string> recips;  // "type|name|address|response"
    std::string notes;
};
inline std::vector<Handed>& HandedOn() {
    static std::vector<Handed> handed;
    return handed;
}
inline int Keep(mdat* r, const char*, const char* WorkDir, int) {
    Handed h;
    std::memcpy(&h.fields, r, sizeof h.fields);
    for (int i = 0; i < r->breakouts; ++i) h.breakouts.push_back(*r->BreakoutList[i]);
    for (int i = 0; i < r->nrecip; ++i)
        h.recips.push_back(std::to_string(r->RecipList[i]->RecipType) + "|" + r->RecipList[i]->RecipName + "|" +
                           r->RecipList[i]->RecipEmail + "|" + std::to_string(r->RecipList[i]->RecipStatus));
    // The notes: the last text part, read whole.
    for (int i = r->nparts - 1; i >= 0 && h.notes.empty(); --i) {
        if (r->PartList[i]->PartType != PART_TEXT) continue;
        char path[1024];
        std::snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir, r->Gen, i);
        h.notes = ReadWhole(path);
    }
    HandedOn().push_back(std::move(h));
    return 0;
}

class ClassFolderTest : public MapiReadLoopTest {
protected:
    void SetUp() override {
        MapiReadLoopTest::SetUp();
        HandedOn().clear();
    }
    void TearDown() override {
        MapiReadLoopTest::TearDown();
        zone_.reset();
    }
    // Logs on to the PST at Path under the zone and finds the folder whose
    // text holds Folder.
    void LogOn(const std::string& Path, const std::string& Folder, const char* Zone, const std::string& Switches = "") {
        zone_.reset();  // the zone it saved is restored before the new one is set
        zone_ = std::make_unique<ScopedProcessZone>(Zone);
        com_UpdateParams(Switches.c_str());
        char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
        std::snprintf(database, sizeof database, "%s", Path.c_str());
        ASSERT_EQ(Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 1, 0, "OUTLOOK", nullptr), LOGON_OK);
        Listed().clear();
        GetFolderNames("", Collect);
        for (size_t i = 0; i < Listed().size(); ++i)
            if (Listed()[i].find(Folder) != std::string::npos) folder_ = static_cast<int>(i);
        ASSERT_GE(folder_, 0) << Folder;
    }
    // Seeds a PST with one folder "C" of the class holding the messages.
    void Seed(const std::string& Class, const std::string& Messages, const char* Zone,
              const std::string& Switches = "") {
        machine_->Write("c.json", R"({"display_name": "Personal Folders", "folders": [{"name": "C", "class": ")" +
                                      Class + R"(", "messages": [)" + Messages + "]}]}");
        const std::string pst = machine_->Dir() + "c.pst";
        std::filesystem::remove(pst);
        ASSERT_EQ(RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed", {machine_->Dir() + "c.json", pst},
                             machine_->Dir() + "seed.log")
                      .exitCode,
                  0)
            << ReadWhole(machine_->Dir() + "seed.log");
        LogOn(pst, "Personal Folders^C ", Zone, Switches);
    }
    void Read() {
        ConvertFolder(&record_, Keep, folder_, "", "", "", "", 0, 100, nullptr, work_.c_str(), &items_, &attachments_,
                      Status);
    }
    std::string Log() const { return ReadWhole(work_ + "vlmaster.log"); }

    std::unique_ptr<ScopedProcessZone> zone_;
};

// Named-property keys of the seed files.
inline std::string AppointmentKey(int Id, const char* Type) {
    char key[96];
    std::snprintf(key, sizeof key, "{00062002-0000-0000-C000-000000000046}/id:0x%04X/%s", Id, Type);
    return key;
}
inline std::string CommonKey(int Id, const char* Type) {
    char key[96];
    std::snprintf(key, sizeof key, "{00062008-0000-0000-C000-000000000046}/id:0x%04X/%s", Id, Type);
    return key;
}
inline std::string TaskKey(int Id, const char* Type) {
    char key[96];
    std::snprintf(key, sizeof key, "{00062003-0000-0000-C000-000000000046}/id:0x%04X/%s", Id, Type);
    return key;
}

inline std::string FileTimeText(const FILETIME& t) {
    char text[64];
    com_FileTimeToText(&t, text, sizeof text);
    return text;
}
inline FILETIME UtcTime(int year, int month, int day, int hour, int minute) {
    FILETIME t{};
    com_Create_FileTime(month, day, year, hour, minute, 0, &t);
    return t;
}

}  // namespace mapi_testing
