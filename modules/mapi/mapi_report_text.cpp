/*
 * Builds the text body of delivery and read reports: ReportKindOf sorts an upper-cased message
 * class into a report kind, and ReportText writes a heading by that kind, then the original date,
 * subject and To and cc lists. FormatItemDate gives the dates in the machine's local time and
 * WriteNameList wraps the recipient lists.
 */
#include "mapi_report_text.h"

#include "system_time.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>

namespace {

constexpr size_t kReportNameCap = 127;
constexpr size_t kListLineCap = 60;
constexpr int kDaylightMinutes = 60;

}  // namespace

ReportKind ReportKindOf(const std::string& UpperClass) {
    // Only a class that begins with "REPORT." is a report; any other gives kNone without a log
    // line.
    if (UpperClass.rfind("REPORT.", 0) != 0) return ReportKind::kNone;
    if (UpperClass.find(".DR") != std::string::npos) return ReportKind::kDelivered;
    if (UpperClass.find(".NDR") != std::string::npos) return ReportKind::kNotDelivered;
    if (UpperClass.find(".IPNRN") != std::string::npos) return ReportKind::kRead;
    if (UpperClass.find(".IPNNRN") != std::string::npos) return ReportKind::kNotRead;
    com_Log("VL Warning: Unknown message class: %s", UpperClass.c_str());
    return ReportKind::kUnknown;
}

std::string FormatItemDate(const FILETIME& Time, int Style) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    FILETIME local{};
    com_FileTimeToLocalFileTime(&Time, &local);
    if (com_DateIsDST(&Time, nullptr)) com_OffsetFileTimeVal(&local, kDaylightMinutes);
    const SYSTEMTIME t = FileTimeToSystemTime(local);
    char text[64];
    if (Style == 1)
        std::snprintf(text, sizeof text, "%02d %s %d %02d:%02d", t.wDay, kMonths[(t.wMonth + 11) % 12], t.wYear,
                      t.wHour, t.wMinute);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute);
    return text;
}

// Names are cut to 127 characters and each is followed by "; "; a line is flushed once it passes
// 60 characters, and later lines take three blanks in place of the label.
std::string WriteNameList(const std::string& List, const char* Label) {
    std::string out, line, label = Label;
    size_t start = 0;
    for (;;) {
        const size_t semicolon = List.find(';', start);
        if (semicolon == std::string::npos) break;
        line += List.substr(start, std::min(semicolon - start, kReportNameCap)) + "; ";
        if (line.size() > kListLineCap) {
            out += label + " " + line + "\n";
            label = "   ";
            line.clear();
        }
        start = semicolon + 2;  // past the blank of "; "
        // A list that ends in ';' would leave start past the end, so it is held at the size to
        // keep substr from throwing.
        if (start > List.size()) start = List.size();
    }
    // The name after the last separator; an empty list still yields the label and a newline.
    if (start < List.size()) line += List.substr(start, kReportNameCap) + "; ";
    return out + label + " " + line + "\n";
}

std::string ReportText(const ReportFacts& Facts) {
    std::string text = "The following message was ";
    switch (Facts.kind) {
        case ReportKind::kDelivered: text += "delivered:"; break;
        case ReportKind::kNotDelivered: text += "NOT delivered:"; break;
        case ReportKind::kRead:
        case ReportKind::kNotRead: {
            // The report's own time is preferred, then the submit time.
            const FILETIME* when = Facts.reportTime ? Facts.reportTime : Facts.submitTime;
            const std::string date = when ? FormatItemDate(*when, 1) : "(No date found)";
            text += (Facts.kind == ReportKind::kRead ? "read at " : "NOT read at ") + date + ":";
            break;
        }
        default: break;
    }
    text += "\n\n";
    if (Facts.originalSubmit) text += "Date: " + FormatItemDate(*Facts.originalSubmit, 1) + "\n";
    text += "Subject: " + (Facts.hasOriginalSubject ? Facts.originalSubject : std::string("<Unknown>")) + "\n";
    text += WriteNameList(Facts.originalTo, "To:");
    text += WriteNameList(Facts.originalCc, "cc:");
    return text + "\n";
}
