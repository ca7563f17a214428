// Native MIME bodies as stored items (notes_mime_body.h tells the layout),
// for the operations on notes and the seed and dump tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "notes/nsf_store.h"

namespace notes {

// The items of a message as a body: its MIME parts, $NoteHasNativeMIME and
// MIME_Version.
std::vector<StoredItem> MimeBodyItems(std::string_view message);
// True for the items a MIME body consists of.
bool IsMimeBodyItem(const StoredItem& item);
// The message of the MIME-part items among items (their parts joined);
// false when there are none.
bool MimeBodyMessage(const std::vector<StoredItem>& items, std::string* message);

}  // namespace notes
