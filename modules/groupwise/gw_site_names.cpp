/*
 * Rewrites a GroupWise name under /PELLIS, using site and post-office code lists built from a
 * compiled table. RewriteSiteAddress cuts the name at its first ';' and drops abbreviation dots.
 * It then tries the colon-and-at gateway form, which returns at once when it matches. Otherwise it
 * tries the two-dot form and finally the session's name list, which sees the result of the dotted
 * rewrite. Both forms change the name only when its site and office codes are both listed,
 * compared in any case.
 */
#include "gw_site_names.h"

#include "gw_session.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

struct GwSiteCodeRow {
    const char* kind;
    const char* code;
};

// May be empty, hence the count by size rather than a range.
#include "groupwise_site_codes.inc"

bool Listed(const std::vector<std::string>& codes, const std::string& code) {
    return std::any_of(codes.begin(), codes.end(),
                       [&](const std::string& c) { return !strcasecmp(c.c_str(), code.c_str()); });
}

// Drops each '.' that ends a word of two or more characters and is followed
// by a blank ("J. Doe" keeps its dot, "Acme Inc. Sales" loses it).
std::string WithoutAbbreviationDots(const std::string& name) {
    // run counts the characters since the last blank or dot. In "Inc. Sales" it reaches 3 at the
    // dot, which is then dropped, while "J. Doe" reaches only 1 and keeps its dot.
    std::string out;
    size_t run = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '.' && run >= 2 && i + 1 < name.size() && name[i + 1] == ' ') {
            run = 0;
            continue;
        }
        out.push_back(c);
        run = (c == ' ' || c == '.') ? 0 : run + 1;
    }
    return out;
}

// "site:user@domain.office"
bool GatewayForm(const std::string& name, std::string* out) {
    const size_t colon = name.find(':');
    const size_t at = name.find('@', colon == std::string::npos ? 0 : colon);
    const size_t dot = name.find('.', at == std::string::npos ? 0 : at);
    if (colon == std::string::npos || at == std::string::npos || dot == std::string::npos) return false;
    const std::string site = name.substr(0, colon), user = name.substr(colon + 1, at - colon - 1),
                      domain = name.substr(at + 1, dot - at - 1), office = name.substr(dot + 1);
    if (!Listed(SiteCodes().sites, site) || !Listed(SiteCodes().offices, office)) return false;
    *out = "[GWISE:" + domain + "." + office + "." + user + "]";
    return true;
}

// "user.office.site"
bool DottedForm(const std::string& name, std::string* out) {
    const size_t first = name.find('.');
    const size_t second = first == std::string::npos ? first : name.find('.', first + 1);
    // The name needs exactly two dots: "u.o.s" qualifies and becomes "GWISE:s.o.u[GWISE:s.o.u]",
    // but "u.o.s.t" does not.
    if (second == std::string::npos || name.find('.', second + 1) != std::string::npos) return false;
    const std::string user = name.substr(0, first), office = name.substr(first + 1, second - first - 1),
                      site = name.substr(second + 1);
    if (!Listed(SiteCodes().sites, site) || !Listed(SiteCodes().offices, office)) return false;
    const std::string address = site + "." + office + "." + user;
    *out = "GWISE:" + address + "[GWISE:" + address + "]";
    return true;
}

}  // namespace

GwSiteCodes& SiteCodes() {
    static GwSiteCodes codes = [] {
        GwSiteCodes compiled;
        // Every row whose kind is not exactly "site" goes to offices. The table is read once, on
        // the first call, and later changes to the returned lists persist.
        for (size_t i = 0; i < sizeof kGroupWiseSiteCodes / sizeof(GwSiteCodeRow); ++i) {
            const GwSiteCodeRow& row = kGroupWiseSiteCodes[i];
            (std::strcmp(row.kind, "site") ? compiled.offices : compiled.sites).push_back(row.code);
        }
        return compiled;
    }();
    return codes;
}

void RewriteSiteAddress(std::string& Name) {
    Name = WithoutAbbreviationDots(Name.substr(0, Name.find(';')));
    std::string rewritten;
    if (GatewayForm(Name, &rewritten)) {
        Name = rewritten;
        return;
    }
    if (DottedForm(Name, &rewritten)) Name = rewritten;
    // Lines without ';' are skipped. The first line whose part before ';' equals the name in any
    // case supplies the replacement, which is everything after that ';'.
    for (const std::string& line : Session().nameList) {
        const size_t semicolon = line.find(';');
        if (semicolon == std::string::npos) continue;
        if (!strcasecmp(line.substr(0, semicolon).c_str(), Name.c_str())) {
            Name = line.substr(semicolon + 1);
            break;
        }
    }
}
