// The resident high-water mark of this process, for the benchmarks that
// show memory stays flat.
#pragma once

#include <cstdio>
#include <cstring>

// A "Name: N kB" line of /proc/self/status in kilobytes, -1 when unknown.
inline long ProcessStatusKb(const char* Name) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    const size_t length = std::strlen(Name);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, Name, length) == 0 && line[length] == ':' &&
            std::sscanf(line + length + 1, "%ld", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

// VmHWM in kilobytes, -1 when unknown.
inline long HighWaterKb() { return ProcessStatusKb("VmHWM"); }

// VmRSS in kilobytes, -1 when unknown.
inline long ResidentKb() { return ProcessStatusKb("VmRSS"); }

// Starts the high-water mark afresh from the present resident size; false
// when the system does not allow it.
inline bool ResetHighWater() {
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    const bool written = std::fputs("5", refs) >= 0;
    return (std::fclose(refs) == 0) && written;
}
