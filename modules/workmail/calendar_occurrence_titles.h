// The titles and places of a series' changed occurrences. A series' answer
// lists each changed occurrence by its id and times only
// (t:ModifiedOccurrences); its title and place are those of the
// occurrence's own item, which a GetItem of the ids gives.
#pragma once

#include "mdat.h"

#include <string>

// Gives each changed breakout of the record the title and place of its
// occurrence where they differ from the series'. The n-th t:Occurrence
// entry of the series' laid-out Answer is the n-th changed breakout, the
// order the reader appends them in. False, logged, when the server does
// not answer; an occurrence it does not give keeps the series' title and
// place (logged).
bool ReadOccurrenceTitles(const char* Answer, mdat* Record, const std::string& WorkDir);
