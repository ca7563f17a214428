/*
 * Cleans up name and address pairs read from GroupWise and stores them as record recipients.
 * AddGWRecipient runs the optional site rewrite on the name, then checks the cap and the
 * allocation. It passes both strings through DedupEmail before copying them into fields sized 120
 * + 1 and 250 + 1 bytes.
 */
#include "gw_recipients.h"

#include "gw_settings.h"
#include "gw_site_names.h"
#include "gw_text.h"
#include "velcore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kRecipNameMax = 120;
constexpr size_t kRecipientEmailMax = 250;

size_t FindNoCase(const std::string& text, const char* pattern) {
    const char* at = com_FindNoCase(text.c_str(), pattern, 0);
    return at ? static_cast<size_t>(at - text.c_str()) : std::string::npos;
}

}  // namespace

void DedupEmail(std::string& Name, std::string& Address) {
    GW_DEBUG("debug: in DedupEmail, name=%s, email=%s|", Name.c_str(), Address.c_str());
    // An address beginning with '?' is dropped, as if none were given.
    if (!Address.empty() && Address.front() == '?') Address.clear();
    if (const size_t gateway = FindNoCase(Name, ".GWIA"); gateway != std::string::npos) {
        Name.resize(gateway);
        Name = Unquoted(Name);
    }
    if (!Address.empty() && Address.front() == '"' && Address.find('@') != std::string::npos) {
        if (const size_t quoteDot = Address.find("\"."); quoteDot != std::string::npos) {
            Address.resize(quoteDot + 1);
            Address = Unquoted(Address);
        }
    }
    const size_t open = Name.find('<');
    if (open != std::string::npos && open > 0) {
        std::string inside = Name.substr(open + 1);
        // With no '>' present, find gives npos, so min keeps the whole rest.
        inside.resize(std::min(inside.size(), inside.find('>')));
        Name.resize(open > 0 && Name[open - 1] == ' ' ? open - 1 : open);
        if (Address.empty()) Address = inside;
        Name = Unquoted(Name);
    } else if (open == 0) {
        std::string inside = Name.substr(1);
        if (Address.empty()) Address = inside.substr(0, inside.find('>'));
        Name = inside.substr(0, inside.find('@'));
        GW_DEBUG("debug: revised name=%s, email=%s|", Name.c_str(), Address.c_str());
    }
}

void AddGWRecipient(mdat* Record, int RecipType, std::string Name, std::string Address,
                    int MaxRecipients) {
    if (Settings().pellis) RewriteSiteAddress(Name);
    if (Record->nrecip >= MaxRecipients) return;
    mdat_recip* recip = com_AllocRecip(Record);
    if (!recip) {
        if (Settings().debug) com_Log("debug: failed to alloc recip");
        return;
    }
    DedupEmail(Name, Address);
    recip->RecipType = RecipType;
    PutUtf8(recip->RecipName, kRecipNameMax + 1, Name);
    PutUtf8(recip->RecipEmail, kRecipientEmailMax + 1, Address);
    ++Record->nrecip;
}
