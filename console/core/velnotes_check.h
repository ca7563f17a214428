// The Notes database check answered by the Notes module: velnotes is loaded
// by absolute path and stays loaded until the console ends, since its first
// call starts the Notes runtime in the console's process.
#pragma once

#include "notes_database_check.h"
#include "velcore_api.h"

#include <string>
#include <string_view>

inline constexpr std::string_view kVelnotesLibrary = "velnotes.so";

// The Notes module's export: MailWanted 2 only starts the Notes runtime.
using NSFCheckProc = int (*)(const char* Path, int MailWanted, int AddressBookWanted);

class VelnotesCheck : public NotesDatabaseCheck {
public:
    VelnotesCheck(const VelcoreApi& velcore, std::string libraryPath)
        : velcore_(velcore), libraryPath_(std::move(libraryPath)) {}

    bool Available() const override { return check_ != nullptr; }
    // Asks velcore for the Notes version, loads the library and finds its
    // com_NSFCheck; once found, starts the Notes runtime through it.
    bool Load() override;
    int Check(const std::string& path, int mailWanted, int addressBookWanted) override;

private:
    const VelcoreApi& velcore_;
    std::string libraryPath_;
    void* library_ = nullptr;  // never closed: the runtime it started lives on
    NSFCheckProc check_ = nullptr;
};
