/*
 * Turns a read message's recipient table into the record's to, cc and bcc recipients.
 * ReadRecipients fetches every row with a fixed column set and picks each row's address from
 * several sources in turn: the email column (kept aside when its type is EX), the SMTP column, the
 * server's own column, a name holding '@', the address list, the target's naming rule, and last
 * the EX address. Each recipient is stored through AddRecipient, which fills the record's next
 * free slot and counts it in nrecip. Reading stops at the first row that finds no slot.
 */
#include "mapi_recipients.h"

#include "mapi_gal.h"
#include "mapi_handles.h"
#include "mapi_settings.h"
#include "mapi_write_tags.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <iterator>
#include <vector>

using namespace mapi;

namespace {

// Names and addresses are cut to this many bytes before their quotes are removed and they are
// stored.
constexpr size_t kRecipientTextCap = 254;
// The email column is cut to this many bytes as soon as it is read.
constexpr size_t kAddressBytes = 2000;
using write_tags::PR_REPORT_TIME;
// A server's own text property, the last place an address is looked for.
constexpr ULONG kServerAddress = 0x403E001E;

// Any other MAPI type gives 0, and ReadRecipients skips that row.
int RecipTypeOf(LONG mapiType) {
    switch (mapiType) {
        case MAPI_TO: return RECIP_TO;
        case MAPI_CC: return RECIP_CC;
        case MAPI_BCC: return RECIP_BCC;
        default: return 0;
    }
}

// Compares whole tags, so a column that comes back under a different type counts as missing.
const SPropValue* Find(const SRow& row, ULONG tag) {
    for (ULONG i = 0; i < row.cValues; ++i)
        if (row.lpProps[i].ulPropTag == tag) return &row.lpProps[i];
    return nullptr;
}

// Empty when the row lacks the tag.
std::string Column(const SRow& row, ULONG tag) {
    const SPropValue* v = Find(row, tag);
    return v ? PropText(*v) : std::string();
}

// Encoded words ("=?charset?...?=") decoded into UTF-8.
std::string Decoded(const std::string& text) {
    // The buffer holds four times the text's size, at least 64 bytes, plus a NUL, so the decoded
    // text may grow. A 10-byte word gets max(40, 64) + 1 = 65 bytes.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.resize(std::max<size_t>(text.size() * 4, 64) + 1, '\0');
    com_Decode_iso(buffer.data(), 1, buffer.size());
    // Read back up to the first NUL the decoder leaves.
    return buffer.data();
}

std::string LeftTrimmed(const std::string& text) {
    // A text made only of blanks gives an empty string.
    const size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// A lone recipient whose name lists several people ("Ann, Bob <b@x>") and
// who has no address becomes one recipient per name. False when the record
// has no slot left.
bool AddListedNames(mdat* record, int type, const std::string& names) {
    // For "Ann, Bob <b@x>", "Ann" is added with no address and "Bob <b@x>" with itself as its
    // address. Empty pieces and pieces that begin with a quote are skipped. On the last piece
    // comma is npos, so substr takes the rest.
    size_t start = 0;
    for (;;) {
        const size_t comma = names.find(',', start);
        const std::string piece = LeftTrimmed(names.substr(start, comma - start));
        if (!piece.empty() && piece[0] != '"')
            if (!AddRecipient(record, type, piece, piece.find('<') != std::string::npos ? piece : std::string()))
                return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The address a name maps to under the target's naming rule, or empty.
std::string NamedAddress(const std::string& name, const char* writeContext) {
    // Without a naming rule the converter is not called.
    if (!writeContext || !*writeContext) return {};
    char first[256] = "", last[256] = "", address[256] = "";
    com_NameConvert(name.c_str(), writeContext, first, sizeof first, last, sizeof last, address, sizeof address,
                    nullptr);
    return address;
}

}  // namespace

std::string RemoveQuotes(std::string text) {
    // Removes every double quote, not only outer ones.
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

mdat_recip* AddRecipient(mdat* Record, int RecipType, const std::string& Name, const std::string& Address) {
    // Null when the record gives no slot; then nrecip is unchanged.
    mdat_recip* r = com_AllocRecip(Record);
    if (!r) return nullptr;
    com_strncpy(r->RecipName, RemoveQuotes(Name).c_str(), 255);
    com_strncpy(r->RecipEmail, Address.c_str(), 255);
    r->RecipType = RecipType;
    ++Record->nrecip;
    return r;
}

void ReadRecipients(mdat* Record, IMessage* Message, const char* WriteContext) {
    IMAPITable* rawTable = nullptr;
    // Without a table the record is left unchanged.
    if (Message->GetRecipientTable(0, &rawTable) != S_OK || !rawTable) return;
    MapiRef<IMAPITable> table(rawTable);
    // Addresses as Unicode: an internationalized one (RFC 6532) has no 8-bit
    // form in the store's code page.
    ULONG tags[] = {PR_DISPLAY_NAME_W, PR_RECIPIENT_TYPE, PR_EMAIL_ADDRESS_W, PR_ADDRTYPE_A, PR_OBJECT_TYPE,
                    PR_DISPLAY_TYPE,   PR_REPORT_TIME,    PR_SMTP_ADDRESS_W,  kServerAddress};
    SPropTagArray columns{static_cast<ULONG>(std::size(tags)), tags};
    SRowSet* rawRows = nullptr;
    // If the query fails, no recipient is added.
    if (HrQueryAllRows(table.get(), &columns, nullptr, nullptr, 0, &rawRows) != S_OK || !rawRows) return;
    MapiRows rows(rawRows);
    const MapiSettings& s = Settings();
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        std::string name = Column(row, PR_DISPLAY_NAME_W);
        // A name starting with '=' is decoded here so that the comma and '@' tests below see plain
        // text. Line breaks become spaces.
        if (!name.empty() && name[0] == '=') name = Decoded(name);
        std::replace(name.begin(), name.end(), '\r', ' ');
        std::replace(name.begin(), name.end(), '\n', ' ');

        std::string address = Column(row, PR_EMAIL_ADDRESS_W).substr(0, kAddressBytes), x500;
        // An EX address is kept aside as the last resort.
        if (Column(row, PR_ADDRTYPE_A) == "EX") x500.swap(address);
        // A present SMTP column wins over the email column, even when it is empty.
        if (Find(row, PR_SMTP_ADDRESS_W)) address = Column(row, PR_SMTP_ADDRESS_W);
        if (address.empty()) address = Column(row, kServerAddress);

        const SPropValue* type = Find(row, PR_RECIPIENT_TYPE);
        const int recipType = type ? RecipTypeOf(type->Value.l) : 0;
        if (!recipType) continue;
        if (address.empty() && name.find('@') != std::string::npos) address = name;
        if (s.loadGal) GalLookup(name, address);

        // A name is split only when it is the table's sole row, has no address and splitting is
        // enabled. A leading quote is dropped so that AddListedNames does not skip the first name.
        if (name.find(',') != std::string::npos && address.empty() && rows->cRows == 1 && s.splitRecipients) {
            if (name[0] == '"') name.erase(0, 1);
            AddListedNames(Record, recipType, name);
            return;
        }
        if (address.empty()) address = NamedAddress(name, WriteContext);
        if (address.empty()) address = x500;
        // The cut comes before the quotes are removed, so a stored text can be shorter than the
        // cap.
        name = RemoveQuotes(name.substr(0, kRecipientTextCap));
        address = RemoveQuotes(address.substr(0, kRecipientTextCap));
        if (name.rfind("=?", 0) == 0) name = Decoded(name);
        if (address.rfind("=?", 0) == 0) address = Decoded(address);
        // No free slot left: the remaining rows are dropped.
        if (!AddRecipient(Record, recipType, name, address)) return;
    }
}
