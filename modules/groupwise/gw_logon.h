// Logon, Logoff and the user list of velgroupwise.
#pragma once

#include "module.h"

int GwLogon(const char* UserId, const char* Password, char* Database, char* LogonInfo,
            int CheckValue, int Param, int Reader, int AdrType, const char* Tag);
void GwLogoff();
int GwGetUserList(const char* OutputFile);

// The Windows locale id of the process locale (German gives 1031); 0 when
// unknown.
int ProcessLocaleId();
