// vlhelp: writes the console's help pages, one per help topic, from the
// hand-written texts in docs/help/ and the tables the console itself reads:
// which systems a topic covers (and whether a module here serves them), and
// the options of that topic from the option catalogue. The console opens
// "<topic>.htm" of the pages' directory in the browser.
//
//   vlhelp TEXTS_DIR OPTION_CATALOGUE.tsv OUT_DIR
#include "catalogue_source.h"
#include "common_options.h"
#include "custom_options.h"
#include "help_pages.h"
#include "program_usage.h"
#include "system_tables.h"
#include "velcore_console.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: vlhelp TEXTS_DIR OPTION_CATALOGUE.tsv OUT_DIR\n"
    "Writes the console's help pages (<topic>.htm, privacy.htm) into OUT_DIR from\n"
    "the texts of TEXTS_DIR (docs/help), the system tables and the option catalogue.\n";

// Indexed by the data type number that table / 2 yields in main, 0 to 3.
const char* const kDataTypeNames[] = {"mail", "address book", "calendar", "tasks"};

// Escapes the HTML-special characters. A backslash, the catalogue's line break, becomes "<br>",
// e.g. "a\b" becomes "a<br>b".
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\\': out += "<br>"; break;  // the catalogue's line break
            default: out += c;
        }
    }
    return out;
}

// Reads the file's bytes whole. On an open failure it returns false and leaves text as it was, so
// a page's text stays empty.
bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The title of a hand-written text: its first line, an <h1>.
std::string TitleOf(const std::string& text) {
    // Takes the text between the first "<h1>" and the first "</h1>". If either is missing, the
    // title is empty, and main then falls back on a system's name.
    const size_t open = text.find("<h1>"), close = text.find("</h1>");
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                    : text.substr(open + 4, close - open - 4);
}

// One system as a topic page lists it. reads and writes hold the data type numbers of the tables
// that name it as a source or as a target. served records whether a module here serves its system
// number.
struct SystemUse {
    std::string display, code;
    int system = 0;
    bool served = false;
    std::set<int> reads, writes;
};

std::string TypeList(const std::set<int>& types) {
    std::string text;
    // Names come out in ascending type order, e.g. {0, 2} gives "mail, calendar"; an empty set
    // gives "-".
    for (int t : types) text += (text.empty() ? "" : ", ") + std::string(kDataTypeNames[t]);
    return text.empty() ? "-" : text;
}

struct Page {
    // Stays -1 unless kWindowHelpTopics gives the topic a data type. Only then does the page get
    // the served-systems lists.
    int dataType = -1;  // a "What system should I choose?" page's
    std::string title, text;
    std::vector<SystemUse> systems;
    std::vector<const CatalogueRecord*> options;
};

// Only the title is escaped; body goes in as HTML. Every page ends with a link to the contents
// topic. The result is the stream state after close, so a failed open or write both count as
// false.
bool WritePage(const fs::path& path, const std::string& title, const std::string& body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << Escaped(title)
        << " - Velmora Migrator help</title>\n<style>body{font-family:sans-serif;max-width:50em;margin:1em auto;"
           "padding:0 1em}table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em;"
           "text-align:left;vertical-align:top}code{white-space:nowrap}</style></head>\n<body>\n"
        << body << "\n<p><a href=\"" << kHelpContentsTopic << ".htm\">Contents</a></p>\n</body></html>\n";
    out.close();
    return static_cast<bool>(out);
}

std::string SystemsTable(const std::vector<SystemUse>& systems) {
    std::string html = "<h2>Systems</h2>\n<table><tr><th>system</th><th>tag</th><th>number</th>"
                       "<th>reads</th><th>writes</th></tr>\n";
    for (const SystemUse& s : systems)
        html += "<tr><td>" + Escaped(s.display) + "</td><td><code>" + Escaped(s.code) + "</code></td><td>" +
                std::to_string(s.system) + "</td><td>" +
                (s.served ? TypeList(s.reads) : "no module here") + "</td><td>" +
                (s.served ? TypeList(s.writes) : "no module here") + "</td></tr>\n";
    return html + "</table>\n";
}

// The systems served here as sources and as targets of a data type, each
// linked to its page.
std::string ServedFor(int dataType) {
    std::string html;
    // Side 0 reads table 2 * dataType (sources), side 1 the next table (targets). For a calendar
    // (2), that is tables 4 and 5.
    for (int side = 0; side < 2; ++side) {
        html += side ? "<h2>Targets served here</h2>\n<ul>\n" : "<h2>Sources served here</h2>\n<ul>\n";
        // Only systems with a module are listed. A row with a help topic links to that topic's
        // page, and any other row is plain text.
        for (const SystemRow& row : SystemTable(2 * dataType + side))
            if (!IsHeading(row) && row.system >= 0 && com_SystemModule(row.system))
                html += "<li>" + (row.helpTopic > 0 ? "<a href=\"" + std::to_string(row.helpTopic) + ".htm\">" +
                                                          Escaped(row.display) + "</a>"
                                                    : Escaped(row.display)) +
                        " (<code>" + Escaped(row.code) + "</code>)</li>\n";
        html += "</ul>\n";
    }
    return html;
}

// Sorts the rows into two tables by IsWithoutEffect on the description. A table with no rows is
// left out with its heading, so a topic without options adds nothing.
std::string OptionsTable(const std::vector<const CatalogueRecord*>& options) {
    std::string used, unused;
    for (const CatalogueRecord* r : options) {
        std::string row = "<tr><td><code>" + Escaped(r->switch_) + "</code></td><td>" + Escaped(r->name) +
                          "</td><td>" + Escaped(r->desc) + "</td></tr>\n";
        (IsWithoutEffect(r->desc) ? unused : used) += row;
    }
    std::string html;
    const char* head = "<table><tr><th>switch</th><th>option</th><th>what it does</th></tr>\n";
    if (!used.empty()) html += "<h2>Options</h2>\n<p>Set in Custom Options (or a configuration's "
                               "[SwitchData] line <code>/SWITCH value</code>).</p>\n" +
                               std::string(head) + used + "</table>\n";
    if (!unused.empty())
        html += "<h2>Accepted without effect</h2>\n<p>Configurations written for other platforms may "
                "carry these; they are read and do nothing here.</p>\n" +
                std::string(head) + unused + "</table>\n";
    return html;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const fs::path texts = argv[1], out = argv[3];
    std::ifstream catalogueIn(argv[2]);
    if (!catalogueIn) {
        std::fprintf(stderr, "vlhelp: cannot open %s\n", argv[2]);
        return 1;
    }
    // A damaged catalogue stops the run with 1 before any page is written.
    const CatalogueSource catalogue = ReadCatalogueSource(catalogueIn);
    if (!catalogue.error.empty()) {
        std::fprintf(stderr, "vlhelp: %s: %s\n", argv[2], catalogue.error.c_str());
        return 1;
    }

    // Keyed by topic number, so pages are written, and the contents listed, in ascending topic
    // order.
    std::map<int, Page> pages;
    // Window topics are entered first, so a data type's page exists even when no system row names
    // that topic.
    for (const WindowHelpTopic& window : kWindowHelpTopics) pages[window.topic].dataType = window.dataType;
    for (int table = 0; table < kSystemTableCount; ++table) {
        for (const SystemRow& row : SystemTable(table)) {
            if (IsHeading(row) || row.helpTopic <= 0) continue;
            std::vector<SystemUse>& systems = pages[row.helpTopic].systems;
            SystemUse* use = nullptr;
            // Rows of several tables with the same code merge into one entry. The display name and
            // number of the first row seen stay.
            for (SystemUse& s : systems)
                if (s.code == row.code) use = &s;
            if (!use) {
                use = &systems.emplace_back();
                use->display = row.display;
                use->code = row.code;
                use->system = row.system;
                use->served = row.system >= 0 && com_SystemModule(row.system) != nullptr;
            }
            (table % 2 ? use->writes : use->reads).insert(table / 2);
        }
    }
    // Options whose topic is 0 go to no page. The stored pointers point into catalogue.records,
    // which stays unchanged from here on.
    for (const CatalogueRecord& r : catalogue.records)
        if (r.IsOption() && r.topic) pages[r.topic].options.push_back(&r);

    std::error_code ec;
    // Errors here are ignored; a directory that is missing shows up later as WritePage failures.
    fs::create_directories(out, ec);
    int failures = 0;
    std::string contents;
    // Several tables give one system a topic each (Transport File as mail,
    // calendar, task source...): the contents names each title once.
    std::set<std::string> listed;
    for (auto& [topic, page] : pages) {
        // A missing text file is allowed when the topic's systems supply a title. The body is then
        // just that title as a heading.
        const bool hasText = ReadText(texts / (std::to_string(topic) + ".html"), page.text);
        page.title = TitleOf(page.text);
        if (page.title.empty() && !page.systems.empty()) page.title = page.systems.front().display;
        // No text and no systems: the topic counts as a failure and gets no page.
        if (page.title.empty()) {
            std::fprintf(stderr, "vlhelp: help topic %d has no text %s/%d.html\n", topic, texts.c_str(), topic);
            ++failures;
            continue;
        }
        // The contents page is written after the loop, from the topic list.
        if (topic == kHelpContentsTopic) continue;
        std::string body = hasText ? page.text : "<h1>" + Escaped(page.title) + "</h1>\n";
        bool anyServed = false;
        for (const SystemUse& s : page.systems) anyServed |= s.served;
        if (!page.systems.empty() && !anyServed)
            body += "<p>No module of this system serves it: the console lists it, but choosing it is "
                    "refused with that reason and the earlier choice stays.</p>\n";
        if (!page.systems.empty()) body += SystemsTable(page.systems);
        if (page.dataType >= 0) body += ServedFor(page.dataType);
        body += OptionsTable(page.options);
        // Only the first topic with a given title gets a contents entry; later topics with that
        // title are still written.
        if (listed.insert(page.title).second)
            contents += "<li><a href=\"" + std::to_string(topic) + ".htm\">" + Escaped(page.title) + "</a></li>\n";
        if (!WritePage(out / (std::to_string(topic) + ".htm"), page.title, body)) ++failures;
    }
    std::string index, privacy;
    // The contents and privacy texts are both required. If either is missing, the run returns 1
    // without writing those two pages, though the topic pages stay written.
    if (!ReadText(texts / (std::to_string(kHelpContentsTopic) + ".html"), index) ||
        !ReadText(texts / "privacy.html", privacy)) {
        std::fprintf(stderr, "vlhelp: %s lacks %d.html or privacy.html\n", texts.c_str(), kHelpContentsTopic);
        return 1;
    }
    // The contents page is the hand-written index followed by the topic list built in the loop.
    if (!WritePage(out / (std::to_string(kHelpContentsTopic) + ".htm"), TitleOf(index),
                   index + "<h2>Topics</h2>\n<ul>\n" + contents + "</ul>\n") ||
        !WritePage(out / kPrivacyPage, TitleOf(privacy), privacy))
        ++failures;
    if (failures) std::fprintf(stderr, "vlhelp: %d page(s) not written\n", failures);
    // Returns 1 when any page failed, after the count is printed.
    return failures ? 1 : 0;
}
