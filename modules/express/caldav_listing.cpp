/*
 * Pulls the .ics file names out of a CalDAV server's HTML listing page and writes them one per
 * line to a list file. CalDavFileNames scans for each calendar link, takes its last path step,
 * decodes and checks it, and keeps it re-encoded. WriteCalDavList reads the page, calls it and
 * writes the result.
 */
#include "caldav_listing.h"

#include "text_util.h"
#include "velcore.h"

#include <strings.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr std::string_view kLinkStart = "a href=\"/sabre/caldav.php/calendars/";
constexpr std::string_view kIcsEnd = ".ics?";
constexpr size_t kNameMax = 999;

// A plain case-insensitive scan from each position; npos when the pattern does not fit.
size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from) {
    for (size_t at = from; at + pattern.size() <= text.size(); ++at)
        if (strncasecmp(text.data() + at, pattern.data(), pattern.size()) == 0) return at;
    return std::string_view::npos;
}

bool IsBareListingName(std::string_view name) {
    // Accepts only a single path step: no dots-only name, no '..' anywhere, and no slashes,
    // backslashes or control characters.
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string_view::npos)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

}  // namespace

bool LooksLikeHtml(std::string_view head) {
    return FindNoCase(head, "doctype html", 0) != std::string_view::npos;
}

std::vector<std::string> CalDavFileNames(std::string_view page) {
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = FindNoCase(page, kLinkStart, at)) != std::string_view::npos) {
        at += kLinkStart.size();
        const size_t end = FindNoCase(page, kIcsEnd, at);
        // A link with no .ics? after it ends the scan, together with any later links.
        if (end == std::string_view::npos) break;
        // The link's last path step, up to the '?'.
        const std::string_view href = page.substr(at, end + kIcsEnd.size() - 1 - at);
        const size_t slash = href.rfind('/');
        // For a link ending in calendars/u/c/a%20b.ics? the raw step is a%20b.ics, which is
        // checked as a b.ics.
        const std::string_view raw = slash == std::string_view::npos ? href : href.substr(slash + 1);
        // The href's own escapes undone, so that the name is checked as the
        // server will see it.
        const std::string name = velcore::PercentDecoded(raw);
        // The length limit applies to the encoded step.
        if (raw.size() > kNameMax || !IsBareListingName(name)) {
            com_Log("VL Warning: CalDAV listing names an unusable file; link skipped");
        } else {
            names.push_back(velcore::PercentEncoded(name));
        }
        // Scanning resumes after this link's .ics?, for skipped links too.
        at = end + kIcsEnd.size();
    }
    return names;
}

int WriteCalDavList(const std::string& pagePath, const std::string& listPath) {
    std::ifstream in(pagePath, std::ios::binary);
    if (!in) {
        com_Log("VL Warning: fopen on file %s failed", pagePath.c_str());
        return -1;
    }
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> names = CalDavFileNames(page);
    FILE* out = std::fopen(listPath.c_str(), "wb");
    if (!out) {
        com_Log("VL Warning: cannot create %s", listPath.c_str());
        return -1;
    }
    bool written = true;
    // Writing goes on after a failed line, but the call then reports -1.
    for (const std::string& name : names)
        if (std::fprintf(out, "%s\n", name.c_str()) < 0) written = false;
    if (std::fclose(out) != 0) written = false;
    if (!written) {
        com_Log("VL Warning: cannot write %s", listPath.c_str());
        return -1;
    }
    // An empty listing still leaves an empty list file and returns 0.
    if (names.empty()) com_Log("VL Warning: CalDAV listing %s names no .ics files", pagePath.c_str());
    return static_cast<int>(names.size());
}
