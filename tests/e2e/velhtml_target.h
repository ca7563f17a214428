// velhtml loaded as velcore loads a module and logged on as a mail target.
#pragma once

#include "module.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

struct VelhtmlTarget {
    void* module = nullptr;
    Logon_t logon = nullptr;
    InitWrite_t initWrite = nullptr;
    WriteMsg_t writeMsg = nullptr;
    CloseWrite_t closeWrite = nullptr;

    VelhtmlTarget() = default;
    VelhtmlTarget(const VelhtmlTarget&) = delete;
    VelhtmlTarget& operator=(const VelhtmlTarget&) = delete;
    ~VelhtmlTarget() {
        if (module) dlclose(module);
    }
};

// Loads velhtml.so from programDir and logs it on to the output directory out
// under the job's switches, with work as the job's work directory.
inline void LogOnVelhtml(VelhtmlTarget& t, const std::string& programDir, const std::string& out,
                         const std::string& work, const char* switches) {
    t.module = dlopen((programDir + "/velhtml.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(t.module, nullptr) << dlerror();
    t.logon = reinterpret_cast<Logon_t>(dlsym(t.module, "Logon"));
    t.initWrite = reinterpret_cast<InitWrite_t>(dlsym(t.module, "InitWrite"));
    t.writeMsg = reinterpret_cast<WriteMsg_t>(dlsym(t.module, "WriteMsg"));
    t.closeWrite = reinterpret_cast<CloseWrite_t>(dlsym(t.module, "CloseWrite"));
    ASSERT_TRUE(t.logon && t.initWrite && t.writeMsg && t.closeWrite);
    com_SetGlobal(GLOBAL_WORKDIR, 0, work.c_str());
    com_UpdateParams(switches);
    std::vector<char> db(LOGON_DATABASE_CAP);
    std::snprintf(db.data(), db.size(), "%s", out.c_str());
    char info[LOGON_INFO_CAP];
    ASSERT_EQ(t.logon("", "", db.data(), "", "", "", "", "", "", "", info, 0, 1, 0, ADRTYPE_MAIL,
                      "HTML", nullptr),
              LOGON_OK);
}
