// GroupWise queries: started on an account and polled until they complete.
#pragma once

#include "gw_com.h"

#include <string>

// Runs Expression on Account, polling every 20 ms for at most LimitMs; a
// query still running then is read with what it holds, after TimeoutLog is
// logged. False when the query cannot be made, started or read.
bool RunGwQuery(gw::IGWAccount* Account, const std::string& Expression, int LimitMs, const char* TimeoutLog,
                gw::IGWMessageList** Out);
