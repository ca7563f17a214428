/*
 * Reads the daylight shift and bias from the global offsets text; text that does not parse as two
 * integers gives zeroed biases.
 */
#include "zone_biases.h"

#include "velcore.h"

#include <cstdio>

ArchiveZoneBiases ArchiveLocalZoneBiases() {
    char text[64] = "";
    com_GetGlobal(GLOBAL_TZOFFSETS, text, sizeof text);
    ArchiveZoneBiases z;
    if (std::sscanf(text, "%d %d", &z.daylightShift, &z.bias) != 2) z = {};
    return z;
}
