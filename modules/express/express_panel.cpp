/*
 * Builds the logon panel's database label, default text, check-box label and browse filter for
 * each source or target kind. One builder for mail, calendar, tasks or contacts fills a
 * PanelTexts, and FillExpressPanel copies it into the caller's fixed-size fields. The database
 * default is written only when the field is empty, unless the panel sets defaultAlways.
 */
#include "express_panel.h"

#include "panel_text.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr char kCalendarFilter[] =
    "F,vCalendar (*.vcs)|*.vcs|vCalendar (*.vcal)|*.vcal|iCalendar (*.ics)|*.ics";
constexpr char kContactFilter[] = "F,Comma Seperated Values (*.csv)|*.csv|Outlook Nickname (*.nk2)|*.nk2";
constexpr char kKerioDefault[] = "c:\\program files\\kerio\\mailserver\\store\\mail\\servername\\username";
constexpr char kHostedCalendarDefault[] =
    "https://calendar.example.com/pub/<variable>/calendar.ics";
constexpr char kMailStoreDefault[] = "c:\\Windows\\Application Data\\Microsoft\\Outlook Express\\Mail";

struct PanelTexts {
    const char* label = "";
    std::string defaultText;
    const char* checkBox = "";
    const char* filter = "";
    // Only the mail panel sets this; the other panels leave a value the user already typed.
    bool defaultAlways = false;  // replaces a default already in the field
};

// Every even DataType is treated as a source and every odd one as a target.
bool IsSource(int DataType) { return DataType % 2 == 0; }

PanelTexts MailPanel(int DataType, bool oed, const std::string& storeRoot, const char* current) {
    PanelTexts p;
    p.defaultAlways = true;
    if (IsSource(DataType) && oed) {
        p.label = "OE Mail Directory:";
        p.filter = "D";
        // The first 12 characters of "Default user only" are compared without case. That default
        // is replaced by the registered store root, or by the fixed path when none is registered,
        // while a path already entered is kept.
        const bool replace = !current[0] || strncasecmp(current, "Default user", 12) == 0;
        p.defaultText = !replace ? current : !storeRoot.empty() ? storeRoot : kMailStoreDefault;
        return p;
    }
    p.label = "User Name";
    // The target panel, and a source without /OED, ask for a user name instead, and this default
    // always overwrites the field.
    p.defaultText = "Default user only";
    return p;
}

PanelTexts ContactPanel(int DataType, const std::string& Tag, const std::string& documents) {
    PanelTexts p;
    p.filter = kContactFilter;
    if (Tag == "CSVZ") {
        p.label = "Zimbra URL:";
        p.defaultText = "https://<host:port>/user/<user>/contacts?fmt=csv|admin|password";
    } else {
        // NK2 files are offered only as a source; a target is a CSV file.
        p.label = IsSource(DataType) ? "CSV or NK2 file:" : "CSV file:";
        p.defaultText = documents + "addrlist.csv";
    }
    return p;
}

PanelTexts CalendarPanel(int DataType, const std::string& Tag, const std::string& documents) {
    PanelTexts p;
    p.filter = kCalendarFilter;
    const bool source = IsSource(DataType);
    p.label = source ? "VCS File:" : "VCS/ICS File:";
    p.defaultText = documents + "calendar.vcs";
    // The check box appears only for a source; at logon, a checked box (value 1) limits a calendar
    // source without the CSVZ tag to upcoming events.
    if (source) p.checkBox = "Upcoming events only";
    if (Tag == "VCSK") {
        // A VCSK target keeps the file label but still gets the store directory as its default.
        if (source) p.label = "Kerio User Dir:";
        p.defaultText = kKerioDefault;
    } else if (source && Tag == "VCSZ") {
        p.label = "Zimbra URL:";
        p.defaultText = "https://<host:port>/user/<user>/calendar?fmt=ics|admin|password";
    } else if (source && Tag == "VCSG") {
        p.label = "GoDaddy URL:";
        p.defaultText = kHostedCalendarDefault;
    }
    return p;
}

PanelTexts TaskPanel(const std::string& Tag, const std::string& documents) {
    PanelTexts p;
    p.filter = kCalendarFilter;
    p.label = "VCS/ICS File:";
    p.defaultText = documents + "tasks.vcs";
    if (Tag == "VCSZ") {
        p.label = "Zimbra URL:";
        p.defaultText = "https://<host:port>/user/<user>/tasks?fmt=ics|admin|password";
    } else if (Tag == "VCSK") {
        p.label = "Kerio User Dir:";
        p.defaultText = kKerioDefault;
    }
    return p;
}

}  // namespace

void FillExpressPanel(int DataType, int AdrType, const std::string& Tag, const std::string& storeRoot,
                      const std::string& documentsDir, const ExpressPanelFields& fields,
                      bool oed) {
    const char* current = fields.databaseDefault ? fields.databaseDefault : "";
    PanelTexts p;
    // Any AdrType other than mail, calendar or tasks gets the contact panel.
    if (AdrType == ADRTYPE_MAIL) p = MailPanel(DataType, oed, storeRoot, current);
    else if (AdrType == ADRTYPE_CALENDAR) p = CalendarPanel(DataType, Tag, documentsDir);
    else if (AdrType == ADRTYPE_TASKS) p = TaskPanel(Tag, documentsDir);
    else p = ContactPanel(DataType, Tag, documentsDir);
    SetPanelText(fields.databaseLabel, LOGON_LABEL_CAP, p.label);
    SetPanelText(fields.checkBoxLabel, LOGON_LABEL_CAP, p.checkBox);
    SetPanelText(fields.browseFilter, LOGON_FILTER_CAP, p.filter);
    // A null default field is never written; otherwise it is written when the panel always
    // replaces it or when the field is empty.
    if (fields.databaseDefault && (p.defaultAlways || !fields.databaseDefault[0]))
        SetPanelText(fields.databaseDefault, LOGON_DATABASE_CAP, p.defaultText.c_str());
}
