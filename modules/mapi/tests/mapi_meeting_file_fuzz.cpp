// Fuzz target for the "MeetingDb.dat" reader: any bytes as the file.
#include "mapi_meeting_file.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(Data), Size));
    MeetingTable table;
    table.Read(in);
    for (const auto& [key, id] : table.Entries())
        if (!table.Find(key)) __builtin_trap();
    return 0;
}
