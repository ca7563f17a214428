// The Windows zone id a calendar item is written with, from whatever zone
// name the source calendar carried.
#pragma once

#include <string>

// A Windows display text gives its zone id; an IANA zone the Windows zone
// CLDR pairs with it; a Windows id is kept; other names go by the rules of
// data/workmail_zone_rules.tsv. A name none of these knows gives an empty
// id: the server is never asked for a zone it does not have, and the caller
// decides what the name stands for.
std::string MapTimeZoneName(const std::string& Name);
