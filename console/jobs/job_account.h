// The account jobs run under when the console was told one (/LOGON
// user:domain:password). The password stays in the console's memory: starting
// a job as another user needs root, which needs no password.
#pragma once

#include <string>

struct JobAccount {
    std::string user, domain, password;
    bool given() const { return !user.empty(); }
};
