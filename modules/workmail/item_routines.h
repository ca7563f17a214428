// Routines the EWS item readers and writers share: the t:Body element of a
// request, the recipient list of a record and the names of importance.
#pragma once

#include "mdat.h"

#include <cstdio>
#include <string>

// Writes the record's first part of PartType as <t:Body BodyType="...">
// holding its file in a CDATA section and nothing else. 1 written; 0 when there is no such
// part, its file cannot be read or is empty, or a write fails.
int WriteBodyElement(FILE* Request, mdat* Record, int PartType, const char* BodyType);

// Adds a recipient (name and address cut to 250 bytes on a character
// boundary). An organizer whose address is the logon user marks the record
// as organized by the user. The record, unchanged when it already holds the
// most recipients it can; null when velcore cannot allocate the element.
mdat* AddRecipient(mdat* Record, int RecipType, const char* Name, const char* Address,
                   int RecipStatus);

// The t:Importance name of a record's importance or priority (one scale:
// low, normal, high), and back; an unknown name is normal.
const char* ImportanceName(int Importance);
int ImportanceOfName(const std::string& Name);
