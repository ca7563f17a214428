// What the NAB reader hands on, captured as plain values while the record is
// still filled.
#pragma once

#include "module.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// entryType and objectType start at 0 and -1; members holds each recipient as its name and
// address, in list order.
struct NabEntry {
    int entryType = 0, objectType = -1;
    std::string first, last, company, email, title, businessPhone, homePhone, mobile, department,
        homeStreet, homeCountry, notes, email2, email3;
    std::vector<std::pair<std::string, std::string>> members;
};

// One list for the whole process, filled by CaptureEntry in the order the reader hands records on;
// NabTest's SetUp clears it.
inline std::vector<NabEntry>& CapturedEntries() {
    static std::vector<NabEntry> entries;
    return entries;
}

// Fills NabEntry by position, so the braced values must follow its declared field order. notes
// starts empty and is filled from com_ReadNotes. Every recipient is expected to be a To recipient.
// Answers 0.
inline int CaptureEntry(mdat* r, const char*, const char* workDir, int) {
    NabEntry e{r->entry_type, r->ObjectType, r->FirstName, r->LastName, r->Company, r->Email,
               r->ApptTitle, r->BusinessPhone, r->HomePhone, r->MobilePhone, r->Department,
               r->HomeStreet, r->HomeCountry, "", r->Email2, r->Email3, {}};
    char notes[1024] = "";
    com_ReadNotes(r, notes, sizeof notes, workDir);
    e.notes = notes;
    for (int i = 0; i < r->nrecip; ++i) {
        e.members.emplace_back(r->RecipList[i]->RecipName, r->RecipList[i]->RecipEmail);
        EXPECT_EQ(r->RecipList[i]->RecipType, RECIP_TO);
    }
    CapturedEntries().push_back(e);
    return 0;
}

// Takes any status call and answers 0 without looking at it.
inline int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }
