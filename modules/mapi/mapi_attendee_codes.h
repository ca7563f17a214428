// An attendee's role and response between the record and the recipient
// table of an appointment ([MS-OXOCAL] PR_RECIPIENT_TYPE and
// PR_RECIPIENT_TRACKSTATUS), both ways.
#pragma once

#include "mapi/mapi.h"
#include "mdat.h"

// Required, optional, or a resource (the record's for-information
// attendee: a room or equipment).
inline mapi::LONG AttendeeRole(int RecipType) {
    switch (RecipType) {
        case RECIP_CC: return mapi::MAPI_CC;
        case RECIP_BCC: return mapi::MAPI_BCC;
        default: return mapi::MAPI_TO;
    }
}
inline int RecipTypeOfRole(mapi::LONG Role) {
    switch (Role) {
        case mapi::MAPI_CC: return RECIP_CC;
        case mapi::MAPI_BCC: return RECIP_BCC;
        default: return RECIP_TO;
    }
}

inline constexpr mapi::LONG kTrackOrganized = 1;
inline constexpr mapi::LONG kTrackTentative = 2, kTrackAccepted = 3, kTrackDeclined = 4, kTrackNotResponded = 5;

inline mapi::LONG TrackStatus(int RecipStatus) {
    switch (RecipStatus) {
        case RESP_TENTATIVE: return kTrackTentative;
        case RESP_ACCEPTED: return kTrackAccepted;
        case RESP_DECLINED: return kTrackDeclined;
        default: return kTrackNotResponded;
    }
}
inline int ResponseOfTrack(mapi::LONG Track) {
    switch (Track) {
        case kTrackTentative: return RESP_TENTATIVE;
        case kTrackAccepted: return RESP_ACCEPTED;
        case kTrackDeclined: return RESP_DECLINED;
        default: return RESP_NONE;
    }
}
