// The settings the calendar entry parser and its date and rule decoders read.
// The module's switch parser fills them at Logon; tests set them directly.
#pragma once

#include <string>

struct VcsSettings {
    bool utf8 = false;            // texts are UTF-8 already; a charset="utf-8" line turns it on
    bool cp850 = false;           // /CP850: texts that are not UTF-8 are code page 850
    bool individualsOnly = false; // /D149: attendees without CUTYPE=INDIVIDUAL are skipped
    std::string owner;            // /D159: the address or name of the calendar's owner
    bool noOwnerRecipient = false;// /D242: the organizer is never added as a recipient
    std::string attendeeDomain;   // /D55: domain for attendee names without '@'
    bool confidentialIsPrivate = false;  // /D220: CLASS:CONFIDENTIAL marks an entry private
    std::string attachDir;        // /ATTACHDIR, ending in '/'; empty: no local file is attached
    bool logTitles = false;       // /LSUB
    bool zelt = false;            // /ZELT: the X-MIRA dialect with its all-day detection
    bool debug = false;           // /DEBUG
    // The machine's zone: UTC = local + machineBias (minutes); daylightBias is
    // added in daylight time (Windows DaylightBias, or /DSTOFFSET).
    int machineBias = 0;
    int daylightBias = -60;
};

// The machine zone of the process zone (TZ) as Windows gives it.
void SetMachineZone(VcsSettings& Settings);
