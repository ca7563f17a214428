#include "zone_biases.h"

#include "velcore.h"

#include <cstdio>

ZoneBiases LocalZoneBiases() {
    char text[64] = "";
    com_GetGlobal(GLOBAL_TZOFFSETS, text, sizeof text);
    ZoneBiases z;
    if (std::sscanf(text, "%d %d", &z.daylightShift, &z.bias) != 2) z = {};
    return z;
}
