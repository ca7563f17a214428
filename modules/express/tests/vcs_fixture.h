// What the calendar parser's tests share: dates as text, settings of a
// process zone, and a parser run over a text.
#pragma once

#include "process_zone.h"
#include "vcs_entry.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

inline std::string DateText(const FILETIME& Date) {
    if (com_DateIsNull(&Date)) return "";
    char Text[32];
    com_FileTimeToText(&Date, Text, sizeof Text);
    return Text;
}

inline FILETIME Utc(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
    FILETIME Date{};
    com_Create_FileTime(Month, Day, Year, Hour, Minute, 0, &Date);
    return Date;
}

// The settings of a machine in the process zone.
inline VcsSettings ZoneSettings() {
    VcsSettings Settings;
    SetMachineZone(Settings);
    return Settings;
}

// One entry as the parser gives it.
struct ParsedEntry {
    std::unique_ptr<mdat> Record = std::make_unique<mdat>();
    VcsEntry Entry;
};

// Reads every entry of Text; File keeps what lasts between entries.
inline std::vector<ParsedEntry> ParseText(const std::string& Text, VcsSettings& Settings,
                                          const std::string& WorkDir = "/nonexistent/",
                                          VcsFileState* File = nullptr) {
    std::vector<ParsedEntry> Entries;
    VcsFileState Own;
    FILE* In = fmemopen(const_cast<char*>(Text.data()), Text.size(), "rb");
    if (!In) return Entries;
    VcsLineReader Reader(In, Settings);
    while (true) {
        ParsedEntry One;
        // Cleared as the readers clear it, without taking a part file name.
        com_Deallocate(One.Record.get(), WorkDir.c_str());
        if (parse_vcs_entry(Reader, One.Record.get(), WorkDir.c_str(), One.Entry, File ? *File : Own,
                            Settings, true) != 0)
            break;
        Entries.push_back(std::move(One));
    }
    std::fclose(In);
    return Entries;
}

// An event of the given body lines.
inline std::string Event(const std::string& Lines) {
    return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + Lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}
