#include "archive_switches.h"
#include "cc_settings.h"
#include "switch_token.h"

#include <cstdlib>
#include <cstring>

CcSettings ParseCcSwitches() {
    static const KnownSwitches kSwitches{"/CUTDATE", "/UNDELETE",      "/INCLUDECCPO",
                                         "/LSUB",    "/MAXATTACHSIZE", "/GN"};
    CcSettings s;
    ArchiveSwitchLoop([&](const char* token, const char* value) {
        const bool hasValue = value && IsSwitchValue(value, kSwitches);
        if (!std::strcmp(token, "/CUTDATE")) s.cutDate = true;
        else if (!std::strcmp(token, "/UNDELETE")) s.undelete = true;
        else if (!std::strcmp(token, "/INCLUDECCPO")) s.includeCcPo = true;
        else if (!std::strcmp(token, "/LSUB")) s.logSubjects = true;
        else if (!std::strcmp(token, "/MAXATTACHSIZE") && hasValue) s.attachLimit = std::atoi(value);
        else if (!std::strcmp(token, "/GN") && hasValue) s.rootName = std::string(value).substr(0, 511);
    });
    return s;
}
