// The /PELLIS rewrite of GroupWise names: site and post-office codes turned
// into the gateway's address form, then the site's own name list.
#pragma once

#include <string>
#include <vector>

struct GwSiteCodes {
    std::vector<std::string> sites;
    std::vector<std::string> offices;
};

// The codes in force: the compiled table, which tests may change.
GwSiteCodes& SiteCodes();

// Rewrites Name in place (only called under /PELLIS).
void RewriteSiteAddress(std::string& Name);
