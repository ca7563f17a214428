#include "switch_loop.h"
#include "cc_settings.h"

#include <cstdlib>
#include <cstring>

// Builds the module's settings from the job's switch string: the lambda sets the field of each
// switch token ModuleSwitchLoop hands it, and every other field keeps its default.
CcSettings ParseCcSwitches() {
    static const KnownSwitches kSwitches{"/CUTDATE", "/UNDELETE",      "/INCLUDECCPO",
                                         "/LSUB",    "/MAXATTACHSIZE", "/GN"};
    CcSettings s;
    ModuleSwitchLoop(kSwitches, [&](const char* token, const char* value) {
        if (!std::strcmp(token, "/CUTDATE")) s.cutDate = true;
        else if (!std::strcmp(token, "/UNDELETE")) s.undelete = true;
        else if (!std::strcmp(token, "/INCLUDECCPO")) s.includeCcPo = true;
        else if (!std::strcmp(token, "/LSUB")) s.logSubjects = true;
        else if (!std::strcmp(token, "/MAXATTACHSIZE") && value) s.attachLimit = std::atoi(value);
        else if (!std::strcmp(token, "/GN") && value) s.rootName = std::string(value).substr(0, 511);
    });
    return s;
}
