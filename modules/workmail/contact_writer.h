// The contact path of WriteMsg: a person as t:Contact, a distribution list
// as t:DistributionList with members (newer-forms mode) or as an item of
// class IPM.DistList whose members are MAPI one-off entry ids.
#pragma once

#include "mdat.h"

#include <string>

// WRITE_OK when the server created the contact or list, else
// WRITE_ITEM_FAILED. ItemKey (empty for none) is kept with the item.
int WriteContact(mdat* Record, const std::string& WorkDir, const std::string& ItemKey);

// Forgets the lists written before, as a contacts folder opens: a list
// links, by its item id, only lists of its own folder.
void ForgetCreatedLists();

// As the contacts folder closes: sets the members of each list again whose
// member without an address names a list created after it, that list
// linked (or its members taken, in the older list item); a member that
// names no list of the folder is logged. Then forgets the folder's lists.
void LinkListsAmongMembers(const std::string& WorkDir);

// A list an earlier run created (ItemId, empty when this session did): noted
// like one created now, so that the lists among its members are linked at
// the folder's end. The answer for its item (taken while it waits for that).
int NoteHeldList(const mdat* Record, const std::string& ItemId);

// The name a contact is filed under: DisplayName, else "Last, First
// Middle", else the first of last name, first name, company, email, middle
// name, else "No Name".
std::string FileAsName(const mdat* Record);

// The MAPI one-off entry id of a list member, base64-encoded on one line.
std::string OneOffEntryId(const std::string& Name, const std::string& Address);

// The web page with "https://" in front unless it names its scheme.
std::string NormalizeWebPage(const std::string& Page);
