/*
 * Reads the job's zone from the GLOBAL_TZOFFSETS text and formats a bias as the offset at the end
 * of a Date header.
 */
#include "zone_biases.h"

#include "velcore.h"

#include <cstdio>
#include <cstdlib>

ZoneBiases LocalZoneBiases() {
    char text[64] = "";
    com_GetGlobal(GLOBAL_TZOFFSETS, text, sizeof text);
    ZoneBiases z;
    // The text holds the daylight shift first, then the bias; unless both parse, both stay 0.
    if (std::sscanf(text, "%d %d", &z.daylightShift, &z.bias) != 2) z = {};
    return z;
}

std::string GmtOffsetText(int bias) {
    const int east = -bias;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d%02d", east < 0 ? '-' : '+', std::abs(east) / 60,
                  std::abs(east) % 60);
    return text;
}
