#include "directory_users.h"

#include "file_replace.h"
#include "ldap_handles.h"
#include "text_buffer.h"

#include <sasl/sasl.h>

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

namespace lh = ldap_handles;

// The attributes read from every entry, in the order of the printed column
// numbers.
enum Column { kNameColumn, kAddressColumn, kLogonColumn, kFlagsColumn, kColumnCount };
constexpr const char* kColumnNames[kColumnCount] = {"DisplayName", "mail", "SamAccountName",
                                                    "userAccountControl"};
// The value types printed for the columns: a case-ignoring string, an integer.
constexpr int kStringType = 3;
constexpr int kIntegerType = 7;

// Every object of the subtree; a constant, so no input ever reaches a filter.
constexpr char kEveryObject[] = "(objectClass=*)";
constexpr ber_int_t kPageSize = 1000;

std::string Flattened(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

// The first value of an attribute, kept to kDirectoryValueBytes.
std::string FirstValue(berval** values) {
    const std::string_view text(values[0]->bv_val, values[0]->bv_len);
    return std::string(text.substr(0, velcore_intl::Utf8PrefixLength(text, kDirectoryValueBytes + 1)));
}

std::optional<long long> IntegerValue(berval** values) {
    const char* begin = values[0]->bv_val;
    const char* end = begin + values[0]->bv_len;
    long long value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end) return std::nullopt;
    return value;
}

// The columns of one entry, each printed as it is read.
DirectoryEntry ReadEntry(LDAP* ld, LDAPMessage* entry) {
    DirectoryEntry read;
    for (int column = 0; column < kColumnCount; ++column) {
        const lh::Values values(ldap_get_values_len(ld, entry, kColumnNames[column]));
        if (!values || !values.get()[0]) continue;
        const int count = ldap_count_values_len(values.get());
        const int type = column == kFlagsColumn ? kIntegerType : kStringType;
        std::printf("column %d found, adsType=%d, numvalues=%d, name=%s\n", column, type, count,
                    kColumnNames[column]);
        switch (column) {
        case kNameColumn: read.name = FirstValue(values.get()); break;
        case kAddressColumn: read.address = FirstValue(values.get()); break;
        case kLogonColumn: read.logon = FirstValue(values.get()); break;
        case kFlagsColumn: read.accountFlags = IntegerValue(values.get()); break;
        }
    }
    return read;
}

// The SASL identities the client settings name, handed to the mechanism when
// it asks; a mechanism that asks for a password or anything else is refused.
struct SaslIdentities {
    std::string realm, authcid, authzid;
};

std::string TextOption(LDAP* ld, int option) {
    char* raw = nullptr;
    ldap_get_option(ld, option, &raw);
    const lh::Text text(raw);
    return text ? std::string(text.get()) : std::string();
}

int AnswerSaslPrompts(LDAP*, unsigned, void* defaults, void* prompts) {
    const auto* identities = static_cast<const SaslIdentities*>(defaults);
    for (auto* prompt = static_cast<sasl_interact_t*>(prompts); prompt->id != SASL_CB_LIST_END; ++prompt) {
        const std::string* configured = nullptr;
        switch (prompt->id) {
        case SASL_CB_GETREALM: configured = &identities->realm; break;
        case SASL_CB_AUTHNAME: configured = &identities->authcid; break;
        case SASL_CB_USER: configured = &identities->authzid; break;
        default: return LDAP_AUTH_UNKNOWN;
        }
        const char* answer = !configured->empty() ? configured->c_str()
                             : prompt->defresult ? prompt->defresult
                                                 : "";
        prompt->result = answer;
        prompt->len = static_cast<unsigned>(std::string_view(answer).size());
    }
    return LDAP_SUCCESS;
}

// TLS checks the server's certificate and name whatever TLS_REQCERT or
// LDAPTLS_REQCERT say. The handle takes its TLS context from the library's
// defaults, so the defaults get the demand and a new context built with it.
void DemandCertificates() {
    int demand = LDAP_OPT_X_TLS_DEMAND;
    ldap_set_option(nullptr, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    // When no context can be built, none is left: TLS then fails rather than
    // going on with an older, laxer one.
    int client = 0;
    ldap_set_option(nullptr, LDAP_OPT_X_TLS_NEWCTX, &client);
}

lh::Connection Connect() {
    DemandCertificates();
    LDAP* raw = nullptr;
    // No URI: libldap takes the server from ldap.conf and the LDAP* variables.
    if (ldap_initialize(&raw, nullptr) != LDAP_SUCCESS) return nullptr;
    lh::Connection ld(raw);
    int version = LDAP_VERSION3;
    int demand = LDAP_OPT_X_TLS_DEMAND;
    if (ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
        ldap_set_option(raw, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) != LDAP_OPT_SUCCESS ||
        // A referral would lead to another server without our bind.
        ldap_set_option(raw, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_OPT_SUCCESS)
        return nullptr;
    return ld;
}

bool Bind(LDAP* ld) {
    const std::string mechanism = TextOption(ld, LDAP_OPT_X_SASL_MECH);
    if (mechanism.empty()) {
        berval noPassword{0, nullptr};
        return ldap_sasl_bind_s(ld, "", LDAP_SASL_SIMPLE, &noPassword, nullptr, nullptr, nullptr) ==
               LDAP_SUCCESS;
    }
    SaslIdentities identities{TextOption(ld, LDAP_OPT_X_SASL_REALM),
                                    TextOption(ld, LDAP_OPT_X_SASL_AUTHCID),
                                    TextOption(ld, LDAP_OPT_X_SASL_AUTHZID)};
    return ldap_sasl_interactive_bind_s(ld, nullptr, mechanism.c_str(), nullptr, nullptr, LDAP_SASL_QUIET,
                                        AnswerSaslPrompts, &identities) == LDAP_SUCCESS;
}

// The first entry of a base search of dn for the attributes (nullptr: none),
// held by answer; nullptr when the entry cannot be read.
LDAPMessage* ReadBase(LDAP* ld, const char* dn, char** attributes, lh::Message& answer) {
    static char noAttributes[] = LDAP_NO_ATTRS;
    char* none[] = {noAttributes, nullptr};
    LDAPMessage* raw = nullptr;
    const int code = ldap_search_ext_s(ld, dn, LDAP_SCOPE_BASE, kEveryObject, attributes ? attributes : none,
                                       0, nullptr, nullptr, nullptr, 1, &raw);
    answer.reset(raw);
    return code == LDAP_SUCCESS ? ldap_first_entry(ld, raw) : nullptr;
}

std::optional<std::string> DefaultNamingContext(LDAP* ld) {
    char name[] = "defaultNamingContext";
    char* attributes[] = {name, nullptr};
    lh::Message answer;
    LDAPMessage* root = ReadBase(ld, "", attributes, answer);
    if (!root) return std::nullopt;
    const lh::Values values(ldap_get_values_len(ld, root, name));
    if (!values || !values.get()[0] || values.get()[0]->bv_len == 0) return std::nullopt;
    return std::string(values.get()[0]->bv_val, values.get()[0]->bv_len);
}

// Searches the subtree below base page by page, writing each page's users
// to the file before the next page is asked for.
int WriteUsers(LDAP* ld, const std::string& base, const std::string& path) {
    char* attributes[kColumnCount + 1] = {};
    for (int column = 0; column < kColumnCount; ++column)
        attributes[column] = const_cast<char*>(kColumnNames[column]);
    ReplacingFile file;
    bool opened = false;
    lh::Cookie cookie;
    do {
        LDAPControl* rawPage = nullptr;
        if (ldap_create_page_control(ld, kPageSize, cookie.get(), 1, &rawPage) != LDAP_SUCCESS)
            return kDirectorySearchUnavailable;
        const lh::Control page(rawPage);
        LDAPControl* requestControls[] = {rawPage, nullptr};
        LDAPMessage* rawAnswer = nullptr;
        ldap_search_ext_s(ld, base.c_str(), LDAP_SCOPE_SUBTREE, kEveryObject, attributes, 0, requestControls,
                          nullptr, nullptr, LDAP_NO_LIMIT, &rawAnswer);
        const lh::Message answer(rawAnswer);
        int code = LDAP_OTHER;
        LDAPControl** rawAnswerControls = nullptr;
        if (!rawAnswer ||
            ldap_parse_result(ld, rawAnswer, &code, nullptr, nullptr, nullptr, &rawAnswerControls, 0) !=
                LDAP_SUCCESS)
            return kDirectorySearchFailed;
        const lh::Controls answerControls(rawAnswerControls);
        if (code == LDAP_UNAVAILABLE_CRITICAL_EXTENSION) {
            std::printf("Error - cannot set search prefs: %lu\n", static_cast<unsigned long>(code));
            return kSearchPreferenceRefused;
        }
        if (code != LDAP_SUCCESS) return kDirectorySearchFailed;

        if (!opened) {
            if (!file.Open(path, 0600).empty()) return kUserListNotWritten;
            opened = true;
        }
        for (LDAPMessage* entry = ldap_first_entry(ld, rawAnswer); entry; entry = ldap_next_entry(ld, entry))
            if (const auto line = DirectoryUserLine(ReadEntry(ld, entry))) file.stream() << *line;
        if (!file.stream()) return kUserListNotWritten;

        cookie.Clear();
        // Without the control in the answer the server sent everything at once.
        if (LDAPControl* next = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, rawAnswerControls, nullptr)) {
            ber_int_t estimate = 0;
            if (ldap_parse_pageresponse_control(ld, next, &estimate, cookie.get()) != LDAP_SUCCESS)
                return kDirectorySearchFailed;
        }
    } while (!cookie.empty());
    return file.Commit().empty() ? kDirectoryUsersWritten : kUserListNotWritten;
}

}  // namespace

std::optional<std::string> DirectoryUserLine(const DirectoryEntry& entry) {
    if (!entry.accountFlags || (*entry.accountFlags & kAccountDisabled) != 0) return std::nullopt;
    if (entry.address.empty() && entry.name.empty()) return std::nullopt;
    return Flattened(entry.address) + ";" + Flattened(entry.logon) + ";" + Flattened(entry.name) + "\n";
}

int GetDirectoryUsers(const std::string& UserListFile) {
    const lh::Connection ld = Connect();
    if (!ld || !Bind(ld.get())) return kDirectoryRootUnreadable;
    const std::optional<std::string> base = DefaultNamingContext(ld.get());
    if (!base) return kDirectoryRootUnreadable;
    lh::Message answer;
    if (!ReadBase(ld.get(), base->c_str(), nullptr, answer)) return kNamingContextUnusable;
    return WriteUsers(ld.get(), *base, UserListFile);
}
