#include "gw_recipient_writer.h"

#include "gw_item_text.h"
#include "gw_settings.h"
#include "velcore.h"

#include <strings.h>

#include <string>

namespace {

// GroupWise's target types: 0 To, 1 Cc, 2 Bc.
long GwTargetType(int RecipType) {
    return RecipType == RECIP_CC ? 1 : RecipType == RECIP_BCC ? 2 : 0;
}

// The text GroupWise splits into name and address. An invitee whose name is
// its address goes by the address alone; the address is always in angle
// brackets, as an address alone would be read back as a name without one.
std::string RecipientText(const mdat_recip& Recip, GwRecipientRoles Roles) {
    std::string text = Recip.RecipName;
    if (Roles == GwRecipientRoles::InviteAllAsTo && text == Recip.RecipEmail) text.clear();
    if (Recip.RecipEmail[0]) text += std::string(text.empty() ? "<" : " <") + Recip.RecipEmail + ">";
    return text;
}

}  // namespace

bool AddGwRecipients(gw::IGWMessage* Item, const mdat* Record, GwRecipientRoles Roles) {
    Ref<gw::IGWRecipients> recipients;
    Ref<com::IDispatch> raw;
    if (com::Failed(Item->get_Recipients(&raw.p)) || !raw) {
        com_Log("VL Warning: unable to obtain recipients");
        return false;
    }
    if (com::Failed(com::Query(raw.p, gw::IID_IGWRecipients, &recipients.p))) {
        com_Log("VL Warning: unable to obtain recipients interface");
        return false;
    }
    const bool invite = Roles == GwRecipientRoles::InviteAllAsTo;
    for (int i = 0; i < Record->nrecip; ++i) {
        const mdat_recip* r = Record->RecipList[i];
        if (!r || (invite && !strcasecmp(r->RecipName, "Unknown"))) continue;
        // An organizer is the mail's sender, never one of its recipients.
        if (!invite && r->RecipType == RECIP_ORGANIZER) continue;
        const std::string text = RecipientText(*r, Roles);
        if (text.empty()) continue;
        DebugLine(std::string(invite ? "debug: at Calendar Recipients Add (" : "debug: at Recipients Add (") + text + ")");
        Ref<com::IDispatch> added;
        const long target = invite ? 0 : GwTargetType(r->RecipType);
        if (com::Failed(recipients->Add(TextArg(com::Utf16ToUtf8(GwWriteText(text))).v, I4Arg(target).v, &added.p))) {
            com_Log("VL Warning: unable to add the recipient %s", text.c_str());
            return false;
        }
    }
    return true;
}
