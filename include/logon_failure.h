// What a module's logon result means, in words for the messages of the
// programs that run jobs: a bare number tells a user nothing.
#pragma once

#include "module.h"

#include <string>

inline const char* LogonResultMeaning(int result) {
    switch (result) {
        case LOGON_NOT_DONE: return "the logon was not done";
        case LOGON_REFUSED: return "the user name or password was refused";
        case LOGON_BAD_DATABASE: return "the database, path, file or server cannot be used";
        case LOGON_SYSTEM_FAILURE: return "the mail system or its client interface failed";
        case LOGON_RUNTIME_FAILED: return "the mail system's client library cannot start";
        default: return "the module gave an unknown result";
    }
}

// "unable to log on to the source system DUMMY with the database /srv/mail:
// the database, path, file or server cannot be used (result 3)". `database`
// is shown as given: the caller masks a secret in it first.
inline std::string LogonFailureText(const char* side, const std::string& tag, const std::string& database,
                                    int result) {
    return std::string("unable to log on to the ") + side + " system " + tag +
           (database.empty() ? std::string(" (no database given)") : " with the database " + database) +
           ": " + LogonResultMeaning(result) + " (result " + std::to_string(result) + ")";
}
