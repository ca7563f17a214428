// The resident high-water mark of this process, for the benchmarks that
// show memory stays flat.
#pragma once

#include <cstdio>

// VmHWM in kilobytes, -1 when unknown.
inline long HighWaterKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
    std::fclose(status);
    return kb;
}
