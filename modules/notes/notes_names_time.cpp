#include "notes_names_time.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "notes/notes_api.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "system_time.h"
#include "velcore_intl.h"

namespace {

constexpr size_t kAddressCap = 2200;  // a quoted name and an address of 1023 characters each
constexpr size_t kPartCap = 1024;     // name and address are taken up to 1023 characters

char gAddress[kAddressCap] = "";

bool BeginsNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

void SetAddress(const char* text) { std::snprintf(gAddress, sizeof gAddress, "%s", text); }

}  // namespace

const char* AddressBuffer() { return gAddress; }

void FormatNotesAddress(const mdat* Record, int Index) {
    gAddress[0] = '\0';
    if (!Record) return;
    const mdat_recip* recip = Index >= 0 && Index < Record->nrecip && Index < MAX_RECIPS ? Record->RecipList[Index]
                                                                                       : nullptr;
    if (Index >= 0 && !recip) return;
    char name[kPartCap], address[kPartCap];
    std::snprintf(name, sizeof name, "%s", Index < 0 ? Record->SenderName : recip->RecipName);
    std::snprintf(address, sizeof address, "%s", Index < 0 ? Record->SenderEmail : recip->RecipEmail);

    if (gNotes.qor2) {
        if (strcasecmp(address, Record->DisplayName) == 0) {
            std::snprintf(name, sizeof name, "%s", gSession.logonUser.c_str());
            std::snprintf(address, sizeof address, "%s", gSession.logonUser.c_str());
        } else if (*address) {
            std::snprintf(name, sizeof name, "%s", address);
        }
    }
    if (gNotes.useAddr) {
        if (BeginsNoCase(address, "CN=")) return SetAddress(address);
        if (BeginsNoCase(address, "/O=") || BeginsNoCase(address, "/OU=")) return SetAddress(name);
        if (*address) std::snprintf(gAddress, sizeof gAddress, "\"%s\" <%s>", name, address);
        else SetAddress(name);
    } else if (!gNotes.useAddr2 && std::strchr(name, '@') && name[0] != '"' && std::strcmp(name, address) != 0) {
        // A name holding '@' that is no address would read back as a Notes
        // "Name@Domain" and lose what follows the '@'; quoted it is a name.
        std::snprintf(gAddress, sizeof gAddress, "\"%s\"", name);
    } else {
        SetAddress(gNotes.useAddr2 ? address : name);
    }
    // "<address>" loses its brackets.
    if (gAddress[0] == '<') {
        if (char* close = std::strchr(gAddress, '>')) {
            *close = '\0';
            std::memmove(gAddress, gAddress + 1, std::strlen(gAddress + 1) + 1);
        }
    }
    if (!gAddress[0]) SetAddress(name);
    // A sender or recipient known by the address alone keeps it.
    if (!gAddress[0]) SetAddress(address);
}

notes::TIMEDATE NotesTimeFromText(int Kind, const FILETIME* Utc, int Month, int Year, int Day, int Hour,
                                  int Minute) {
    notes::INTLFORMAT settings;
    notes::InternationalSettingsGet(&settings);
    int seconds = 0;
    if (Utc) {
        FILETIME local{};
        com_FileTimeToLocalFileTime(Utc, &local);
        // The local conversion is standard time; daylight time is added here.
        if (com_DateIsDST(Utc, nullptr)) com_OffsetFileTimeVal(&local, std::abs(gSession.daylightBias));
        const SYSTEMTIME parts = FileTimeToSystemTime(local);
        Month = parts.wMonth, Year = parts.wYear, Day = parts.wDay, Hour = parts.wHour, Minute = parts.wMinute;
        seconds = parts.wSecond;
    }
    // Month/day/year unless the settings name another order; the last set
    // flag wins.
    int first = Month, second = Day, third = Year;
    if (settings.Flags & notes::DATE_DMY) first = Day, second = Month, third = Year;
    if (settings.Flags & notes::DATE_YMD) first = Year, second = Month, third = Day;
    char text[64];
    if (Kind == NOTES_TIME_DATE) std::snprintf(text, sizeof text, "%d/%d/%d", first, second, third);
    else if (Kind == NOTES_TIME_TIME) std::snprintf(text, sizeof text, "%d:%d", Hour, Minute);
    else std::snprintf(text, sizeof text, "%d/%d/%d %d:%d", first, second, third, Hour, Minute);
    // A date's seconds are kept: a message dated 10:00:59 is not moved to
    // 10:00.
    if (Kind != NOTES_TIME_DATE && seconds != 0)
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), ":%d", seconds);
    notes::TIMEDATE value{};
    if (notes::TextToTimeStructured(text, static_cast<notes::WORD>(Kind), &value) != notes::NOERROR)
        notes::TimeReset(&value);
    return value;
}

notes::TIMEDATE NotesTimeFromParts(const FILETIME* Utc, int Month, int Year, int Day, int Hour, int Minute) {
    if (Utc) {
        const SYSTEMTIME parts = FileTimeToSystemTime(*Utc);
        Month = parts.wMonth, Year = parts.wYear, Day = parts.wDay, Hour = parts.wHour, Minute = parts.wMinute;
    }
    notes::TIME parts;
    parts.year = Year, parts.month = Month, parts.day = Day, parts.hour = Hour, parts.minute = Minute;
    parts.zone = 0;
    parts.dst = false;
    if (notes::TimeFromParts(&parts) != notes::NOERROR) notes::TimeReset(&parts.GM);
    return parts.GM;
}
