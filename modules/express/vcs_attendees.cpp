/*
 * Fills a record's organizer fields and recipients from calendar ORGANIZER and ATTENDEE lines. The
 * readers pick a name and an address out of a line's CN, mailto value or e-mail parameters;
 * VcsAddAttendee cleans "!uuid!" and angle-bracket forms from the name, fills one recipient slot
 * and counts it.
 */
#include "vcs_attendees.h"

#include "vcs_text.h"
#include "velcore.h"

#include <cstring>
#include <strings.h>

namespace {

// The longest attendee name kept (a longer one is cut with a warning), and
// the longest address the record holds.
constexpr size_t kRecipName = 499;
// One byte of RecipEmail stays for the terminating zero.
constexpr size_t kRecipAddress = sizeof(mdat_recip::RecipEmail) - 1;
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

// The CN parameter, quoted or not; enclosing single quotes some writers add
// go, an apostrophe the name begins with stays.
std::string CommonName(const char* Line) {
    std::string Name = VcsLineParam(Line, "CN");
    DropChar(Name, '\\');
    DropChar(Name, '"');
    Name = VcsTrim(Name);
    // For "'Ann'" this gives "Ann", while "'Ann" keeps its quote.
    if (Name.size() >= 2 && Name.front() == '\'' && Name.back() == '\'') Name = Name.substr(1, Name.size() - 2);
    return Name;
}

// Whether the line's parameter Name holds Value.
bool ParamIs(const char* Line, const char* Name, const char* Value) {
    return strcasecmp(VcsLineParam(Line, Name).c_str(), Value) == 0;
}

int ResponseOf(const char* Line, int Otherwise) {
    if (ParamIs(Line, "PARTSTAT", "TENTATIVE")) return RESP_TENTATIVE;
    if (ParamIs(Line, "PARTSTAT", "DECLINED")) return RESP_DECLINED;
    if (ParamIs(Line, "PARTSTAT", "ACCEPTED")) return RESP_ACCEPTED;
    return Otherwise;
}

// The address of a "mailto:" value (in either case), up to a ';' or ':';
// Found false when the value is no such address. Parameters that name other
// people (SENT-BY, MEMBER, DELEGATED-TO, DELEGATED-FROM) are never read.
std::string MailtoAddress(const char* Line, bool* Found) {
    std::string Address = VcsParam(VcsValue(Line), "mailto:", ":;", Found);
    DropChar(Address, '"');
    return Address;
}

}  // namespace

bool VcsAddAttendee(mdat& Record, std::string Name, std::string Address, bool Organizer,
                    int Status, int Type, const VcsSettings& Settings,
                    const std::string& SourceBase) {
    // For "Ann <!uuid!123!jdoe>" the uuid part goes, leaving "Ann <jdoe>" and Who "jdoe"; with no
    // attendeeDomain the angle step below then gives name "Ann" and address "jdoe". A uuid without
    // a closing '!' leaves only the text before it.
    const size_t Uuid = Name.find("!uuid!");
    if (Uuid != std::string::npos) {
        const size_t Bang = Name.find('!', Uuid + 6);
        const std::string After = Bang == std::string::npos ? "" : Name.substr(Bang + 1);
        Name = Name.substr(0, Uuid) + After;
        const std::string Who = After.substr(0, After.find('>'));
        // Only an organizer whose Who equals SourceBase, in any case, sets IsOrganizer here.
        if (Organizer && !Who.empty() && strcasecmp(Who.c_str(), SourceBase.c_str()) == 0)
            Record.IsOrganizer = 1;
        if (Who.find('@') == std::string::npos && !Settings.attendeeDomain.empty())
            Address = Who + "@" + Settings.attendeeDomain;
    }
    // A name such as "<jdoe@host>" keeps only "jdoe", the text before '@' or '>'.
    if (!Name.empty() && Name.front() == '<') {
        Name.erase(0, 1);
        Name = Name.substr(0, Name.find_first_of("@>"));
    }
    const size_t Angle = Name.find('<');
    // An address given by the caller wins over one in the name: "Ann Lee <a@b>" is split only when
    // Address is empty.
    if (Address.empty() && Angle != std::string::npos) {
        Address = Name.substr(Angle + 1);
        Address = Address.substr(0, Address.find('>'));
        Name = VcsTrim(Name.substr(0, Angle));
    }
    if (Address.empty() && Name.find('@') != std::string::npos) Address = Name;

    // A record with no free recipient slot gives false before anything is copied.
    mdat_recip* Recip = com_AllocRecip(&Record);
    if (!Recip) return false;
    VcsCopy(Recip->RecipName, sizeof Recip->RecipName, Name, kRecipName);
    VcsCopy(Recip->RecipEmail, sizeof Recip->RecipEmail, Address, kRecipAddress);
    if (Name.size() > kRecipName || Address.size() > kRecipAddress)
        com_Log("VL Warning: attendee %s <%s> cut to %zu bytes of name and %zu of address", Recip->RecipName,
                Recip->RecipEmail, std::strlen(Recip->RecipName), std::strlen(Recip->RecipEmail));
    Recip->RecipType = Organizer ? RECIP_ORGANIZER : Type;
    Recip->RecipStatus = Status;
    ++Record.nrecip;
    return true;
}

void VcsReadOrganizer(const char* Line, mdat& Record, const VcsSettings& Settings) {
    std::string Name, Address;
    // In the plain form a value holding '@' is the address too, and the name is the part before
    // '@'.
    if (VcsBegins(Line, "ORGANIZER:")) {
        Name = WithoutMailto(VcsValue(Line));
        if (Name.find('@') != std::string::npos) {
            Address = Name;
            DropChar(Address, '"');
            Name = Name.substr(0, Name.find('@'));
        }
    } else {
        // CN, when present, replaces X-NSCP-ORGANIZER-UID as the name; the address comes from the
        // mailto value, else X-S1CS-EMAIL, cut at its first quote.
        Name = VcsLineParam(Line, "X-NSCP-ORGANIZER-UID");
        bool HasName = false;
        VcsLineParam(Line, "CN", &HasName);
        if (HasName) Name = CommonName(Line);
        DropChar(Name, '"');
        bool Found = false;
        Address = MailtoAddress(Line, &Found);
        if (!Found) Address = VcsLineParam(Line, "X-S1CS-EMAIL");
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
    // With individualsOnly, a line is read only when its CUTYPE is INDIVIDUAL.
    if (Settings.individualsOnly && !ParamIs(Line, "CUTYPE", "INDIVIDUAL")) return;
    const std::string Name = CommonName(Line);
    bool Found = false;
    // The address comes from X-S1CS-EMAIL first, then a mailto value, then the EMAIL parameter.
    std::string Address = VcsLineParam(Line, "X-S1CS-EMAIL", &Found);
    if (!Found) Address = MailtoAddress(Line, &Found);
    if (!Found) Address = VcsLineParam(Line, "EMAIL");
    // A room is kept apart: Room takes its name, a later room line replaces it, and no recipient
    // is added.
    if (ParamIs(Line, "CUTYPE", "ROOM")) {
        Room = Name;
        return;
    }
    if (!Name.empty() || !Address.empty()) {
        // OPT-PARTICIPANT makes the attendee a CC; a missing name is replaced by the address.
        const int Type = ParamIs(Line, "ROLE", "OPT-PARTICIPANT") ? RECIP_CC : RECIP_TO;
        VcsAddAttendee(Record, Name.empty() ? Address : Name, Address, false,
                       ResponseOf(Line, RESP_NONE), Type, Settings, SourceBase);
        return;
    }
    // vCalendar 1.0: "ATTENDEE;ROLE=OWNER;STATUS=CONFIRMED:John Smith <js@example.com>"
    std::string Value = VcsValue(Line);
    Value = Value.substr(0, Value.find(" <!uuid"));
    const std::string Params = VcsParamText(Line);
    // OWNER anywhere in the parameter text, in any case, copies the whole value to Organizer
    // before it is cut at its last ':' and adds the attendee as organizer.
    const bool Owner = com_FindNoCase(Params.c_str(), "OWNER", 0) != nullptr;
    if (Owner) VcsCopy(Record.Organizer, sizeof Record.Organizer, Value, kOrganizerText);
    int Status = RESP_NONE;
    if (com_FindNoCase(Params.c_str(), "CONFIRMED", 0)) Status = RESP_ACCEPTED;
    else if (com_FindNoCase(Params.c_str(), "DECLINED", 0)) Status = RESP_DECLINED;
    Status = ResponseOf(Line, Status);
    const size_t Colon = Value.rfind(':');
    // Only the text after the last ':' stays, so "MAILTO:js" gives "js".
    if (Colon != std::string::npos) Value.erase(0, Colon + 1);
    DropChar(Value, '"');
    if (Value.empty()) return;
    VcsAddAttendee(Record, Value, "", Owner, Status, RECIP_TO, Settings, SourceBase);
}
