#include "vcs_attendees.h"

#include "vcs_text.h"
#include "velcore.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kRecipText = 120;
constexpr size_t kOrganizerText = 255;

void DropChar(std::string& Text, char C) {
    std::erase(Text, C);
}

std::string WithoutMailto(std::string Text) {
    if (VcsBegins(Text.c_str(), "mailto:")) Text.erase(0, 7);
    return Text;
}

bool IsOwner(const VcsSettings& Settings, const std::string& Text) {
    return !Settings.owner.empty() && strcasecmp(Settings.owner.c_str(), Text.c_str()) == 0;
}

// CN= as attendee lines write it: quoted up to the closing quote, else up to
// a ';' or ':'.
std::string CommonName(const char* Line) {
    bool Found = false;
    std::string Name = VcsParam(Line, "CN=", "", &Found);
    if (!Found) return "";
    if (!Name.empty() && Name.front() == '"') {
        const size_t Close = Name.find('"', 1);
        Name = Name.substr(1, Close == std::string::npos ? std::string::npos : Close - 1);
    } else {
        Name = Name.substr(0, Name.find_first_of(";:"));
    }
    DropChar(Name, '\\');
    if (Name.size() > 499) Name.resize(499);
    DropChar(Name, '"');
    Name = VcsTrim(Name);
    if (!Name.empty() && Name.front() == '\'') {
        const size_t Close = Name.find('\'', 1);
        Name = Name.substr(1, Close == std::string::npos ? std::string::npos : Close - 1);
    }
    return Name;
}

int ResponseOf(const char* Line, int Otherwise) {
    if (com_FindNoCase(Line, "PARTSTAT=TENTATIVE", 0)) return RESP_TENTATIVE;
    if (com_FindNoCase(Line, "PARTSTAT=DECLINED", 0)) return RESP_DECLINED;
    if (com_FindNoCase(Line, "PARTSTAT=ACCEPTED", 0)) return RESP_ACCEPTED;
    return Otherwise;
}

}  // namespace

bool VcsAddAttendee(mdat& Record, std::string Name, std::string Address, bool Organizer,
                    int Status, int Type, const VcsSettings& Settings,
                    const std::string& SourceBase) {
    const size_t Uuid = Name.find("!uuid!");
    if (Uuid != std::string::npos) {
        const size_t Bang = Name.find('!', Uuid + 6);
        const std::string After = Bang == std::string::npos ? "" : Name.substr(Bang + 1);
        Name = Name.substr(0, Uuid) + After;
        const std::string Who = After.substr(0, After.find('>'));
        if (Organizer && !Who.empty() && strcasecmp(Who.c_str(), SourceBase.c_str()) == 0)
            Record.IsOrganizer = 1;
        if (Who.find('@') == std::string::npos && !Settings.attendeeDomain.empty())
            Address = Who + "@" + Settings.attendeeDomain;
    }
    if (!Name.empty() && Name.front() == '<') {
        Name.erase(0, 1);
        Name = Name.substr(0, Name.find_first_of("@>"));
    }
    const size_t Angle = Name.find('<');
    if (Address.empty() && Angle != std::string::npos) {
        Address = Name.substr(Angle + 1);
        Address = Address.substr(0, Address.find('>'));
        Name = VcsTrim(Name.substr(0, Angle));
    }
    if (Address.empty() && Name.find('@') != std::string::npos) Address = Name;

    mdat_recip* Recip = com_AllocRecip(&Record);
    if (!Recip) return false;
    VcsCopy(Recip->RecipName, sizeof Recip->RecipName, Name, kRecipText);
    VcsCopy(Recip->RecipEmail, sizeof Recip->RecipEmail, Address, kRecipText);
    Recip->RecipType = Organizer ? RECIP_ORGANIZER : Type;
    Recip->RecipStatus = Status;
    ++Record.nrecip;
    return true;
}

void VcsReadOrganizer(const char* Line, mdat& Record, const VcsSettings& Settings) {
    std::string Name, Address;
    if (VcsBegins(Line, "ORGANIZER:")) {
        Name = WithoutMailto(VcsValue(Line));
        if (Name.find('@') != std::string::npos) {
            Address = Name;
            DropChar(Address, '"');
            Name = Name.substr(0, Name.find('@'));
        }
    } else {
        Name = VcsParam(Line, "X-NSCP-ORGANIZER-UID=", ";");
        bool HasName = false;
        const std::string Common = CommonName(Line);
        VcsParam(Line, "CN=", ";", &HasName);
        if (HasName) Name = Common;
        DropChar(Name, '"');
        bool Found = false;
        Address = VcsParam(Line, "mailto:", "", &Found);
        if (!Found) Address = VcsParam(Line, "X-S1CS-EMAIL=", ":");
        Address = Address.substr(0, Address.find('"'));
    }
    VcsCopy(Record.Organizer, sizeof Record.Organizer, Name, kOrganizerText);
    if (!Address.empty()) VcsCopy(Record.OrganizerEmail, sizeof Record.OrganizerEmail, Address, kOrganizerText);
    if (IsOwner(Settings, Name) || IsOwner(Settings, Address)) {
        Record.IsOrganizer = 1;
        if (Settings.debug) com_Log("debug: meeting owner found for %s <%s>", Name.c_str(), Address.c_str());
    }
}

void VcsReadAttendee(const char* Line, mdat& Record, std::string& Room, const VcsSettings& Settings,
                     const std::string& SourceBase) {
    if (Settings.individualsOnly && !com_FindNoCase(Line, "CUTYPE=INDIVIDUAL", 0)) return;
    const std::string Name = CommonName(Line);
    bool Found = false;
    std::string Address = VcsParam(Line, "X-S1CS-EMAIL=", ";:", &Found);
    if (!Found) {
        Address = VcsParam(Line, "mailto:", ":;", &Found);
        DropChar(Address, '"');
    }
    if (!Found) Address = VcsParam(Line, "email=", ";");
    if (com_FindNoCase(Line, "CUTYPE=ROOM", 0)) {
        Room = Name;
        return;
    }
    if (!Name.empty() || !Address.empty()) {
        const int Type = com_FindNoCase(Line, "ROLE=OPT-PARTICIPANT", 0) ? RECIP_CC : RECIP_TO;
        VcsAddAttendee(Record, Name.empty() ? Address : Name, Address, false,
                       ResponseOf(Line, RESP_NONE), Type, Settings, SourceBase);
        return;
    }
    // vCalendar 1.0: "ATTENDEE;ROLE=OWNER;STATUS=CONFIRMED:John Smith <js@example.com>"
    std::string Value = VcsValue(Line);
    Value = Value.substr(0, Value.find(" <!uuid"));
    const bool Owner = com_FindNoCase(Line, "OWNER", 0) != nullptr;
    if (Owner) VcsCopy(Record.Organizer, sizeof Record.Organizer, Value, kOrganizerText);
    int Status = RESP_NONE;
    if (com_FindNoCase(Line, "CONFIRMED", 0)) Status = RESP_ACCEPTED;
    else if (com_FindNoCase(Line, "DECLINED", 0)) Status = RESP_DECLINED;
    Status = ResponseOf(Line, Status);
    const size_t Colon = Value.rfind(':');
    if (Colon != std::string::npos) Value.erase(0, Colon + 1);
    DropChar(Value, '"');
    if (Value.empty()) return;
    VcsAddAttendee(Record, Value, "", Owner, Status, RECIP_TO, Settings, SourceBase);
}
