// Adding a message service to the profile of an open session and
// configuring it: a PST file or an Exchange mailbox.
#pragma once

#include "mapi/mapi.h"

#include <string>

struct ServiceFailure {
    int code = 0;           // extended error 211 to 217; 0 when the service is set up
    mapi::HRESULT status = 0;
    std::string text;       // the log line written for it
};

struct ServiceRequest {
    std::string service;      // "MSUPST MS", "MSPST MS" or "MSEMS"
    std::string displayName;  // PST display name, or "Microsoft Exchange Server"
    bool pst = false;
    std::string pstPath;
    std::string password;     // PST passwords; empty for none
    std::string mailbox;      // MSEMS: user and server
    std::string server;
};

// Adds the service to the session's profile and configures the new one
// (found by its UID among those already there).
ServiceFailure AddMessageService(mapi::IMAPISession* session, const ServiceRequest& request,
                                 bool debug);
