// Fuzz target: a name and, after a NUL byte, an address, through the
// cleaners of recipient names and addresses, the /PELLIS site rewrite, the
// recipient list and the document file name.
#include "gw_doc_library.h"
#include "gw_mail_reader.h"
#include "gw_recipients.h"
#include "gw_site_names.h"
#include "velcore.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const size_t first = strnlen(text, size);
    const std::string name(text, first);
    const std::string address = first < size ? std::string(text + first + 1, size - first - 1) : std::string();

    std::string cleanedName = name, cleanedAddress = address;
    DedupEmail(cleanedName, cleanedAddress);
    // Cleaning only cuts, or moves the address out of the name.
    if (cleanedName.size() > name.size() || cleanedAddress.size() > name.size() + address.size()) __builtin_trap();

    std::string fromText = name;
    CleanFromText(fromText);
    if (fromText.size() > name.size()) __builtin_trap();

    std::string site = name;
    RewriteSiteAddress(site);

    mdat record{};
    AddGWRecipient(&record, RECIP_TO, name, address, 2);
    AddGWRecipient(&record, RECIP_CC, site, cleanedAddress, 2);
    AddGWRecipient(&record, RECIP_BCC, fromText, address, 2);
    if (record.nrecip > 2) __builtin_trap();
    for (int i = 0; i < record.nrecip; ++i) {
        const mdat_recip* r = record.RecipList[i];
        if (!std::memchr(r->RecipName, 0, sizeof r->RecipName) || !std::memchr(r->RecipEmail, 0, sizeof r->RecipEmail))
            __builtin_trap();
    }
    com_Deallocate_All(&record, "");

    const std::string file = DocumentFileName(name, address);
    if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos) __builtin_trap();
    return 0;
}
