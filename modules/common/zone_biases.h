// The local zone as the modules take it at Logon.
#pragma once

struct ZoneBiases {
    int bias = 0;           // minutes, UTC = local standard time + bias
    int daylightShift = 0;  // minutes the clock moves forward in daylight time
};

ZoneBiases LocalZoneBiases();
