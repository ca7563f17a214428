// What velgroupwise's tests share: the test post office (seeded once per
// program by gwseed, in another process), a fresh work directory per test
// that velcore logs into, the module's state back at a new process's, and a
// check that every GroupWise object a test's session obtained was released.
#pragma once

#include "com/com_object.h"
#include "groupwise/gw_faults.h"
#include "groupwise/gw_store.h"
#include "gw_clock.h"
#include "gw_field_names.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "module.h"
#include "run_program.h"
#include "velcore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gw_testing {

namespace fs = std::filesystem;

inline std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The post office of tests/fixtures/postoffice.json.
inline const std::string& SeededPostOffice() {
    static const std::string dir = [] {
        const fs::path root = fs::temp_directory_path() / ("velgroupwise-po-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        const ProgramRun seed =
            RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/gwseed",
                       {VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/postoffice.json",
                        (root / "po").string()},
                       (root / "gwseed.log").string());
        EXPECT_EQ(seed.exitCode, 0) << seed.output;
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("velgroupwise-po-" + std::to_string(getpid()))); });
        return (root / "po").string() + "/";
    }();
    return dir;
}

// The process's time zone set to Zone while the scope lasts.
class ZoneScope {
public:
    explicit ZoneScope(const char* Zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (old) saved_ = old;
        setenv("TZ", Zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

class FakeClock : public GwClock {
public:
    long long now = 0;
    int sleeps = 0;
    long long NowMs() override { return now; }
    void SleepMs(int ms) override {
        ++sleeps;
        now += ms;
    }
};

class GroupWiseTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "velgroupwise-" + std::to_string(getpid()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = fs::temp_directory_path() / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_SetGlobal(GLOBAL_EXEDIR, 0, Dir().c_str());
        com_SetGlobal(GLOBAL_EXTERROR, 0, "");
        Switches("");
        ResetGwSettings();
        NamesFound() = {};
        SetEnglishFieldNames(CurrentFieldNames());
        gw::ResetFaults();
        gw::SetPostOffice(SeededPostOffice());
        SetClock(&clock_);
        liveObjects_ = com::LiveObjects();
    }
    void TearDown() override {
        Logoff(0);
        EXPECT_EQ(com::LiveObjects(), liveObjects_) << "GroupWise objects left unreleased";
        SetClock(nullptr);
        gw::ResetFaults();
        fs::remove_all(dir_);
    }

    std::string Dir() const { return dir_.string() + "/"; }
    std::string Log() const { return ReadWholeFile(dir_ / "vlmaster.log"); }
    static void Switches(const std::string& text) { com_UpdateParams(text.c_str()); }

    // Logon as the console's logon test does it.
    int LogOn(const std::string& database, const std::string& password = "", int adrType = ADRTYPE_MAIL,
              int checkValue = 0, const char* tag = "GROUPWISE", const std::string& userId = "") {
        std::string db = database;
        db.resize(LOGON_DATABASE_CAP);
        char info[LOGON_INFO_CAP] = "x";
        return Logon(userId.c_str(), password.c_str(), db.data(), "", "", "", "", "", "", "", info,
                     checkValue, 1, 1, adrType, tag, nullptr);
    }

    static std::vector<std::string>& Listed() {
        static std::vector<std::string> listed;
        return listed;
    }
    std::vector<std::string> FolderTexts() {
        Listed().clear();
        GetFolderNames("", [](const char* text) {
            Listed().push_back(text);
            return 0;
        });
        return Listed();
    }

    FakeClock clock_;

private:
    fs::path dir_;
    long liveObjects_ = 0;
};

}  // namespace gw_testing
