#include "job_file.h"

#include "dir_paths.h"
#include "job_plan.h"
#include "job_values.h"
#include "near_names.h"
#include "system_list.h"
#include "system_tables.h"
#include "velcore_console.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <vector>

namespace {

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// "old => new"
bool SplitPair(const std::string& v, std::pair<std::string, std::string>& out) {
    const size_t at = v.find("=>");
    if (at == std::string::npos) return false;
    out = {Trim(v.substr(0, at)), Trim(v.substr(at + 2))};
    return !out.first.empty();
}

bool ParseSide(const std::string& key, const std::string& v, velcore::SideLogon& side) {
    constexpr int kMax = 1 << 30;
    if (key == "system") return ReadDecimal(v, 0, kMax, side.system);
    if (key == "adrtype") return ReadDecimal(v, 0, kMax, side.adrType);
    if (key == "check") return ReadDecimal(v, -1, kMax, side.checkValue);
    if (key == "tag") side.tag = v;
    else if (key == "user") side.userId = v;
    else if (key == "password") side.password = v;
    else if (key == "database") side.database = v;
    else if (key == "misc") side.misc = v;
    else return false;
    return true;
}

bool ParseRange(const std::string& key, const std::string& v, velcore::DateRange& range) {
    if (key == "from") return ParseUtcDate(v, range.from);
    if (key == "to") return ParseUtcRangeEnd(v, range.to);
    return false;
}

bool Apply(velcore::JobDescription& job, const std::string& key, const std::string& v) {
    std::pair<std::string, std::string> pair;
    const size_t dot = key.find('.');
    const std::string head = key.substr(0, dot), tail = dot == std::string::npos ? "" : key.substr(dot + 1);
    if (head == "source") return ParseSide(tail, v, job.source);
    if (head == "target") return ParseSide(tail, v, job.target);
    if (head == "mail") return ParseRange(tail, v, job.mailRange);
    if (head == "calendar") return ParseRange(tail, v, job.calendarRange);
    if (head == "tasks") return ParseRange(tail, v, job.taskRange);
    if (key == "datatype") {
        int type = 0;
        if (!ReadDecimal(v, velcore::DATA_MAIL, velcore::DATA_TASKS, type)) return false;
        job.dataType = static_cast<velcore::DataType>(type);
        return true;
    }
    if (key == "maxattach") return ReadDecimal(v, 0, 1 << 30, job.maxAttachSize);
    if (key == "maxrecipients") return ReadDecimal(v, 0, 1 << 30, job.maxRecipients);
    if (key == "search.subject") job.searchArgs[0] = v;
    else if (key == "search.sender") job.searchArgs[1] = v;
    else if (key == "search.recipient") job.searchArgs[2] = v;
    else if (key == "switches") job.switches = v;
    else if (key == "workdir") job.workDir = v.empty() || v.back() == '/' ? v : v + "/";
    else if (key == "duplicates") job.duplicateStore = v;
    else if (key == "convert") {
        job.hasConvertList = true;
        job.convertFolders.push_back(v);
    }
    else if (key == "exclude") job.excludeFolders.push_back(v);
    else if (key == "skipsubject") job.excludeSubjects.push_back(v);
    else if (key == "map" && SplitPair(v, pair)) job.folderMap.push_back(pair);
    else if (key == "translate" && SplitPair(v, pair)) job.translation.push_back(pair);
    else return false;
    return true;
}

// The system number the tables give a tag, or -1 for a tag none holds.
int SystemOfTag(const std::string& tag) {
    for (int table = 0; table < kSystemTableCount; ++table)
        if (const int row = FindSystemRow(table, tag); row > 0) return SystemTable(table)[static_cast<size_t>(row)].system;
    return -1;
}

// The tags of served systems near a mistyped one, as " (did you mean
// DUMMY?)", or empty.
std::string NearTags(const std::string& tag) {
    std::vector<std::string_view> near;
    for (int table = 0; table < kSystemTableCount; ++table)
        for (const SystemRow& row : SystemTable(table))
            if (!IsHeading(row) && row.system >= 0 && com_SystemModule(row.system) && IsNearName(tag, row.code) &&
                std::find(near.begin(), near.end(), row.code) == near.end())
                near.push_back(row.code);
    std::string text;
    for (const std::string_view code : near) text += (text.empty() ? "" : " or ") + std::string(code);
    return text.empty() ? "" : " (did you mean " + text + "?)";
}

// Tags a module reads that name no row of the tables: with its system's
// number, an address-book format (CSV) of the system, and the Kerio store
// the Outlook Express module reads under VCSK.
bool KnownBeyondTables(const std::string& tag, int system) {
    constexpr int kExpressSystem = 16;
    if (system < 0) return false;
    return IsAddressBookCode(tag) || (tag == "VCSK" && system == kExpressSystem);
}

// A side's system from its tag when the number is left out, as the console
// has it; a tag that is no system's (with a number or without), or a number
// that is not the tag's, is named.
bool CompleteSide(const std::string& path, const char* name, velcore::SideLogon& side, std::string* error) {
    const std::string key = std::string(name) + ".";
    if (side.tag.empty()) {
        if (side.system >= 0) return true;
        if (error) *error = path + ": the job names no " + key + "tag (or " + key + "system)";
        return false;
    }
    const int tagged = SystemOfTag(side.tag);
    if (tagged < 0 && KnownBeyondTables(side.tag, side.system)) return true;
    if (tagged < 0) {
        if (error)
            *error = path + ": " + key + "tag \"" + side.tag + "\" is no system's tag" + NearTags(side.tag) +
                     "; vlrun --help lists them";
        return false;
    }
    if (side.system < 0) side.system = tagged;
    if (side.system != tagged) {
        if (error)
            *error = path + ": " + key + "system " + std::to_string(side.system) + " is not the system of " + key +
                     "tag " + side.tag + ", which is " + std::to_string(tagged) + "; leave " + key +
                     "system out or give " + std::to_string(tagged);
        return false;
    }
    return true;
}

}  // namespace

const char* const kJobFileKeys =
    "  source.system, target.system  system number (listed below; default: the tag's)\n"
    "  source.tag, target.tag        the system's tag (listed below)\n"
    "  source.database, target.database, source.user, target.user,\n"
    "  source.password, target.password, source.misc, target.misc,\n"
    "  source.check, target.check    the fields of each side's logon panel; a\n"
    "                                relative database path that names something in\n"
    "                                the directory vlrun runs in, or holds a '/' (as\n"
    "                                ./new.pst), is taken from there; another name stays\n"
    "                                as written; docs/configuration-file.md\n"
    "                                says what each system's database is (OUTLOOK: a PST\n"
    "                                file, a profile, or a mailbox SERVER!!user)\n"
    "  source.adrtype, target.adrtype  the module's reader or writer of the data type\n"
    "                                (default, as the console: 99 calendar, 100 tasks,\n"
    "                                the format of the tag for an address book, else 0;\n"
    "                                0 for a target the console does not offer)\n"
    "  datatype                      0 mail, 1 address book, 2 calendar, 3 tasks\n"
    "  workdir                       the job's work directory (required; created with\n"
    "                                its parents)\n"
    "  duplicates                    file of the items migrated before (a re-run skips them)\n"
    "  switches                      caret-ended switch tokens, as /D78^50^\n"
    "  convert, exclude              a folder to convert only / never (repeatable)\n"
    "  map                           source folder => target folder (repeatable)\n"
    "  translate                     old address => new address (repeatable)\n"
    "  mail.from, mail.to, calendar.from, calendar.to, tasks.from, tasks.to\n"
    "                                date range, YYYY-MM-DD [HH:MM[:SS]] UTC, both\n"
    "                                ends included (a to day alone: that whole day)\n"
    "  search.subject, search.sender, search.recipient\n"
    "                                convert only items whose field holds the text\n"
    "  skipsubject                   skip items whose subject holds the text (repeatable)\n"
    "  maxattach, maxrecipients      attachment size limit in KB (an item with a larger\n"
    "                                attachment is skipped), recipients kept\n";

bool ReadJobFile(const std::string& path, velcore::JobDescription& job, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::string line;
    job.source.adrType = job.target.adrType = -1;  // none given; the file's value is never negative
    for (int number = 1; std::getline(in, line); ++number) {
        // A value passed on as a C string would end at a NUL: a path cut
        // short names another directory.
        if (line.find('\0') != std::string::npos) {
            if (error) *error = path + ":" + std::to_string(number) + ": the line holds a NUL byte";
            return false;
        }
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        const bool ok = eq != std::string::npos &&
                        Apply(job, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
        if (!ok) {
            if (error) *error = path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    if (!CompleteSide(path, "source", job.source, error) || !CompleteSide(path, "target", job.target, error))
        return false;
    // Each side's reader or writer of the data type, as the console gives
    // it; a target the console does not offer for the data type (the HTML
    // archive for a calendar) keeps the writer its module takes by default,
    // or the one vlrun's usage names for it.
    if (job.source.adrType < 0) job.source.adrType = AdrTypeOf(job.dataType, job.source.tag);
    if (job.target.adrType < 0)
        job.target.adrType = FindSystemRow(2 * job.dataType + 1, job.target.tag) > 0
                                 ? AdrTypeOf(job.dataType, job.target.tag)
                                 : JobFileTargetAdrType(job.target.tag, job.dataType);
    // Readers build the subject line the exclusion looks at under /LSUB
    // only: subjects to skip turn it on, as the console does.
    if (!job.excludeSubjects.empty() && job.switches.find("/LSUB^") == std::string::npos) job.switches += "/LSUB^";
    // The attachment limit reaches the readers that take it from their
    // switches too, as the console's does.
    if (job.maxAttachSize > 0 && job.switches.find("/MAXATTACHSIZE^") == std::string::npos)
        job.switches += "/MAXATTACHSIZE^" + std::to_string(job.maxAttachSize) + "^";
    job.source.database = sys::AnchoredDatabasePath(job.source.database);
    job.target.database = sys::AnchoredDatabasePath(job.target.database);
    return true;
}
