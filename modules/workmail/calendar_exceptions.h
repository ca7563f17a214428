// The changed and deleted occurrences of a series just created: its
// occurrences are fetched by index until every breakout's original start is
// met or passed, then deleted or changed (times, title, place) in one
// request each. A server keeps each occurrence between its neighbours: a
// change it refuses for that removes the occurrence from the series, and
// the change goes apart.
#pragma once

#include "mdat.h"

#include <string>
#include <vector>

// A breakout the series does not carry, to be written as an appointment of
// its own: Index into the record's breakouts, and Refusal, the server's
// response code when it refused to move the occurrence onto or past a
// neighbouring one (the occurrence is then removed from the series); empty
// when the series has no occurrence at the breakout's original start (off
// its pattern or past its end).
struct BreakoutApart {
    int index = 0;
    std::string refusal;
};

// Applies the record's breakouts to the series MasterId. Apart gets those
// the series does not carry. False, logged,
// when the occurrences could not be fetched or the server refuses a change
// for another reason than a neighbouring occurrence, or a removal.
bool WriteCalExceptions(const mdat* Record, const std::string& WorkDir, const std::string& MasterId,
                        const std::string& MasterChangeKey, std::vector<BreakoutApart>* Apart);
