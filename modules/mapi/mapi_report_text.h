// The texts a delivery or read report's body ends with: what happened to the
// original message, when, and its date, subject and addressees.
#pragma once

#include "mdat.h"

#include <string>

enum class ReportKind { kNone, kDelivered, kNotDelivered, kRead, kNotRead, kUnknown };

// The kind of an upper-cased message class; kNone for a class that is not a
// report. A report class of no known kind is logged.
ReportKind ReportKindOf(const std::string& UpperClass);

// The local date text of a UTC time: style 1 "05 Mar 2024 14:07", style 0
// "03/05/2024 14:07".
std::string FormatItemDate(const FILETIME& Time, int Style);

// The report's To and cc lines: the names of a "; "-separated list after the
// label, wrapped into lines once they pass 60 characters, later lines
// indented by three blanks.
std::string WriteNameList(const std::string& List, const char* Label);

// What the report's row tells of the original message.
struct ReportFacts {
    ReportKind kind = ReportKind::kNone;
    const FILETIME* reportTime = nullptr;      // read reports: when it was read
    const FILETIME* submitTime = nullptr;      // in place of the report time
    const FILETIME* originalSubmit = nullptr;
    bool hasOriginalSubject = false;
    std::string originalSubject;
    std::string originalTo, originalCc;
};

// The block that follows a report's body text (LF line ends).
std::string ReportText(const ReportFacts& Facts);
