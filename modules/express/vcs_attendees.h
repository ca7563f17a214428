// Organizers and attendees of calendar entries.
#pragma once

#include "mdat.h"
#include "vcs_settings.h"

#include <string>

// Adds one recipient. The organizer flag makes it the organizer. False when
// the record holds no more recipients.
bool VcsAddAttendee(mdat& Record, std::string Name, std::string Address, bool Organizer,
                    int Status, int Type, const VcsSettings& Settings,
                    const std::string& SourceBase);
// An "ORGANIZER:" or "ORGANIZER;" line.
void VcsReadOrganizer(const char* Line, mdat& Record, const VcsSettings& Settings);
// An "ATTENDEE" or "X-MIRA-EXTERNALATTENDEE" line; Room gets the name of a
// room attendee.
void VcsReadAttendee(const char* Line, mdat& Record, std::string& Room, const VcsSettings& Settings,
                     const std::string& SourceBase);
