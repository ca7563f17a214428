// Logon and Logoff of the EWS session: switches, credentials, the server
// check with GetFolder and the folder listing.
#pragma once

#include "module.h"

#include <string>

int WorkmailLogon(const char* UserId, const char* Password, const char* Database, const char* Misc,
                  int CheckValue, int Reader, int AdrType, StatusMsgProc StatusMsg);

void WorkmailLogoff(int UI_Shutdown);

// The EWS URL of the panel's server field: unchanged when it begins with
// "http" (any case), else https://<server>/EWS/Exchange.asmx.
std::string EwsUrlOf(const char* Database);
