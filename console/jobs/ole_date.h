// OLE dates: days since 30 December 1899 as a double, the fraction being the
// time of day, in local time. The schedule is kept in them.
#pragma once

#include <string>

double OleDateFromUnix(long long unixSeconds);
// "MM/DD/YYYY HH:MM:SS" of an OLE date.
std::string OleDateText(double oleDate);
