/*
 * Prints the console's usage text in one pass. It writes a table of switches, each usage padded to
 * a fixed column beside its meaning, then notes on the free-text option row and the item filters
 * each job reads. Nothing here parses switches, so the text only stays true while it matches the
 * code that does.
 */
#include "switch_help.h"

namespace {

// One help row, holding the switch as typed with its argument placeholder and a short meaning.
struct SwitchHelp {
    const char* usage;
    const char* meaning;
};

// Rows print in this order. The /CMDL bit values 1, 2, 4 and 8 are those of kRunIgnoreMigrated,
// kRunSaveMarks, kRunMonitorHidden and kRunShowCompletion. Every usage fits the 29-column field;
// the longest, the /LOGON row, has 27 characters.
const SwitchHelp kSwitches[] = {
    {"/F file", "open this configuration file"},
    {"/S directory", "work directory (logs, reports)"},
    {"/SE", "work directory = program directory"},
    {"/D directory", "temporary directory (job directories)"},
    {"/SCREENTEST", "generic logon captions"},
    {"/LOGON user:domain:password", "run jobs as this user (the console must run as root)"},
    {"/INST n", "instance number of this console"},
    {"/CMDL [bits]", "run the migration now and exit with its code; bits: 1 ignore Migrated "
                     "marks, 2 save the marks, 4 monitor hidden, 8 completion report shown"},
    {"/BATCHDATA file", "batch data of a /CMDL run"},
    {"/UNINSTALL", "remove the console's stored settings and exit"},
    {"/HPW, /DPW", "mask passwords with '*', or not"},
    {"/D203", "remember the last configuration for the whole machine"},
    {"/D186", "show folder item counts"},
    {"/D154", "leave loaded folders unchecked"},
    {"/NOXMLREPORT", "write no migration report"},
    {"/XMLDEBUG, /XMLSKIPPED", "migration report: debug lines; skipped entries column"},
    {"/LTEXT", "text job logs instead of HTML"},
    {"/MAXSTALL seconds", "stop a job silent for this long (default 300)"},
    {"/CONCURRENT n", "jobs run at the same time (default 1)"},
    {"/NOINVENTORY, /DEBUG", "no item progress; debug logging (also passed to the jobs)"},
};

// Read by the job process from its switch string.
const char* const kJobFilters =
    "Item filters of each job: options of the configuration (Custom Options,\n"
    "Console, Filters), switches of its free-text row, or arguments of velmain\n"
    "(a later one wins):\n"
    "  /MAILDATES FROM,TO      only mail dated within the range\n"
    "  /CALDATES FROM,TO       only calendar entries starting within the range\n"
    "  /TASKDATES FROM,TO      only tasks starting within the range\n"
    "                          FROM and TO: YYYY-MM-DD or YYYY-MM-DD HH:MM, UTC,\n"
    "                          both ends included (a TO day alone takes in that\n"
    "                          whole day); either may be empty for an open side\n"
    "  /SEARCHSUBJECT TEXT     only mail whose subject holds TEXT\n"
    "  /SEARCHSENDER TEXT      only mail whose sender's name or address holds TEXT\n"
    "  /SEARCHRECIPIENT TEXT   only mail with a recipient whose name or address\n"
    "                          holds TEXT\n"
    "  /SKIPSUBS TEXT;TEXT     skip mail whose subject line holds one of the texts\n"
    "                          (turns on /LSUB, which builds the subject line)\n"
    "  /MAXATTACHSIZE KB       an item with a larger attachment is not converted\n"
    "                          (0: no limit)\n"
    "Texts are compared without regard to letter case.\n";

}  // namespace

// Writes the whole help to out, and checks no write for failure.
void PrintSwitchHelp(std::FILE* out) {
    std::fprintf(out, "Usage: velmain [switches]\n\nSwitches (any letter case):\n");
    // Each row is two spaces, the usage left-justified in 29 columns, a space and the meaning. For
    // example, "/INST n" (7 characters) gets 22 blanks of padding, so its meaning starts at column
    // 33. A longer usage would push its meaning right rather than be cut.
    for (const SwitchHelp& s : kSwitches) std::fprintf(out, "  %-29s %s\n", s.usage, s.meaning);
    std::fprintf(out, "\nAny other argument is passed on to the jobs.\n");
    // This describes how the free-text row is split into switches. /ZZZ2 holds one '/' and so
    // starts a switch, while /srv/mail/a holds more and stays inside the value before it.
    std::fprintf(out,
                 "\nThe configuration's free-text option row holds switches the option catalogue\n"
                 "does not list, each written as /NAME value. There a word that begins with '/'\n"
                 "and holds no further '/' (like /ZZZ2) starts a new switch, and so does every\n"
                 "switch the catalogue lists; a word with a further '/' (an absolute path such as\n"
                 "/srv/mail/a) stays part of the value.\n");
    // The filter text is passed as a "%s" argument rather than as the format, so a '%' in it could
    // never be taken as a conversion.
    std::fprintf(out, "\n%s", kJobFilters);
}
