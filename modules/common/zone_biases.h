// The local zone as the modules take it at Logon.
#pragma once

#include <string>

struct ZoneBiases {
    int bias = 0;           // minutes, UTC = local standard time + bias
    int daylightShift = 0;  // minutes the clock moves forward in daylight time
};

ZoneBiases LocalZoneBiases();

// The zone offset a Date header ends with, for a bias in minutes (UTC =
// local + bias): "+0100" for -60, "-0330" for 210.
std::string GmtOffsetText(int bias);
