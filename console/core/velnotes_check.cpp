/*
 * Loads the Notes module on the first successful Load and keeps it open. Load first asks velcore
 * for the Notes version, then finds com_NSFCheck and calls it in mode 2 to start the runtime.
 * Check forwards to that export, or answers 0 before a successful Load.
 */
#include "velnotes_check.h"

#include <dlfcn.h>

bool VelnotesCheck::Load() {
    if (check_) return true;
    velcore_.CheckNotesVersion();
    // A handle from an earlier attempt is reused, so a retry after a missing export does not open
    // the library again.
    if (!library_) library_ = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) return false;
    check_ = reinterpret_cast<NSFCheckProc>(dlsym(library_, "com_NSFCheck"));
    if (!check_) return false;
    check_("", 2, 0);
    return true;
}

int VelnotesCheck::Check(const std::string& path, int mailWanted, int addressBookWanted) {
    return check_ ? check_(path.c_str(), mailWanted, addressBookWanted) : 0;
}
