// The profiles Logon builds besides the temporary one with its message
// service: an Outlook Anywhere profile (RPC over HTTP through a proxy), the
// copy of a prepared hosted profile, and the free PST display name of an
// existing profile under /D117.
#pragma once

#include <string>

// Creates the Outlook Anywhere profile for the mailbox user on server
// through proxy and logs on to it into the session slot; the profile is
// deleted again on every path. 1 logged on, 0 failed (logged).
int BuildOAProfile(const std::string& proxy, const std::string& server, const std::string& user,
                   const std::string& profile);

// Copies the prepared profile hostedName to profile, points its Exchange
// service at user and logs on to it into the session slot; the copy is
// deleted again on every path. 1 logged on, 0 failed (logged).
int CopyBPOSProfile(const std::string& profile, const std::string& hostedName, const std::string& user);

// When the profile already holds stores whose names begin with the PST
// display name, the display name becomes "<name> <n>" with n past the
// numbers those names end in. Always 0.
int NextFreePstName(const std::string& profile, std::string& pstDisplayName);
