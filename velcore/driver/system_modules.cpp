#include "system_modules.h"

namespace velcore {

const char* ModuleNameForSystem(int system) {
    switch (system) {
        case 0: return "velccmail";     // cc:Mail archives and NAB address books
        case 5: return "velnotes";      // Lotus Notes
        case 6: return "velmapi";       // Exchange/Outlook, PST files
        case 8: return "velgroupwise";  // GroupWise
        case 10: return "velmhs";       // ExpressIT folders
        case 12: return "velhtml";      // HTML archive
        case 16: return "velexpress";   // Outlook Express, calendar and contact files
        case 39: return "veldummy";     // the test system
        case 49: return "velworkmail";  // Amazon WorkMail
        default: return nullptr;
    }
}

}  // namespace velcore
