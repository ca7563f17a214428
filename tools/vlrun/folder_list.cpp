/*
 * Logs on to a job's source and prints the folder names its module reports. It initialises the
 * library with the job's switches after "/VLGUI^", loads only the source system's module, and
 * calls com_Logon twice: first plainly, then as "LogonTest". Only a LOGON_OK result lists folders,
 * one line each through PrintFolder; otherwise a failure text with the database masked goes to
 * stderr. After a successful load, both outcomes end with com_Terminate.
 */
#include "folder_list.h"

#include "logon_failure.h"
#include "module.h"
#include "secret_switches.h"
#include "velcore.h"
#include "velcore_console.h"

#include <cstdio>
#include <string>

namespace {

int PrintFolder(const char* text) {
    std::printf("%s\n", text);
    return 0;
}

}  // namespace

int ListSourceFolders(const velcore::JobDescription& job) {
    const std::string switches = "/VLGUI^" + job.switches;
    com_Initialize(job.workDir.c_str(), job.workDir.c_str(), switches.c_str(), "");
    if (com_LoadLibraries(job.source.system, -1) != 0) {
        std::fprintf(stderr, "vlrun: the module of source system %d (%s) did not load; see %svlmaster.log\n",
                     job.source.system, job.source.tag.c_str(), job.workDir.c_str());
        return LOGON_NOT_DONE;
    }
    const velcore::SideLogon& s = job.source;
    std::string database = s.database;
    // Padded with NULs to LOGON_DATABASE_CAP, so the logon gets a buffer of that size. A longer
    // path is cut to that length.
    database.resize(LOGON_DATABASE_CAP);
    char info[LOGON_INFO_CAP] = "";
    com_Logon(1, s.userId.c_str(), s.password.c_str(), database.data(), s.misc.c_str(), "", "", "",
              "", "", "", info, s.checkValue, 0, s.adrType, s.tag.c_str(), nullptr);
    const int result =
        com_Logon(1, s.userId.c_str(), s.password.c_str(), database.data(), s.misc.c_str(),
                  "LogonTest", "", "", "", "", "", info, s.checkValue, 1, s.adrType, s.tag.c_str(),
                  nullptr);
    // c_str() stops at the first NUL, so the padding added above does not reach the folder
    // listing.
    if (result == LOGON_OK) com_GetFolderNames(database.c_str(), PrintFolder);
    else
        std::fprintf(stderr, "vlrun: %s\n",
                     LogonFailureText("source", s.tag, velcore::MaskedSourceText(s.database), result).c_str());
    com_Terminate();
    return result;
}
