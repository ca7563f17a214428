// The local zone as the client's zone items write it, and zone offsets as
// texts.
#pragma once

#include <cstddef>
#include <string>

#include "mdat.h"

// "+hh:mm" (Colon) or "+hhmm": the local zone's offset at Date, daylight
// time included.
void ZoneOffsetText(const FILETIME* Date, char* Out, size_t OutCap, int Colon);
// "Z=<bias hours>$DO=1$DL=<daylight start month week weekday> <standard
// ...>$ZX=0$ZN=<name>" (or "$DO=0" without daylight time) of the process
// zone; DisplayName (optional) gets the zone's Windows display text.
std::string NotesZoneText(std::string* DisplayName = nullptr);
