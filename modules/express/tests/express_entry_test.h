// The module's entry points called in this process: a fresh directory that
// is the test's work directory, registry and application data, a logon as
// the console gives it, and the record the entry points fill.
#pragma once

#include "module.h"
#include "temp_dir.h"
#include "velcore.h"

#include <cstdlib>
#include <memory>
#include <string>

class ExpressEntryTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("VELMORA_CONFIG_DIR", Dir().c_str(), 1);
        setenv("VELMORA_APPDATA", (Dir() + "appdata").c_str(), 1);
        com_SetGlobal(GLOBAL_WORKDIR, 0, Dir().c_str());
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (Dir() + "vlmaster.log").c_str());
    }
    void TearDown() override {
        Logoff(0);
        com_UpdateParams("");
        com_Deallocate(record_.get(), Dir().c_str());
        unsetenv("VELMORA_CONFIG_DIR");
        unsetenv("VELMORA_APPDATA");
        TempDirTest::TearDown();
    }

    // reader 0 logs on as a target.
    int LogonTo(const std::string& switches, std::string database, int adrType, const char* tag = "",
                int reader = 1, int check = 0) {
        com_UpdateParams(switches.c_str());
        database.resize(LOGON_DATABASE_CAP);
        char info[LOGON_INFO_CAP];
        return Logon("", "", database.data(), "", "", "", "", "", "", "", info, check, 1, reader, adrType, tag,
                     nullptr);
    }

    std::string Log() const { return ReadFile(Dir() + "vlmaster.log"); }

    std::unique_ptr<mdat> record_ = std::make_unique<mdat>();
};
