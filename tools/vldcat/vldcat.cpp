// vldcat: prints the configuration model a ".vld" file reads into.
//
//   vldcat FILE [CATALOGUE]
//
// The option catalogue (by default vlod.dat beside this program) decides
// which [SwitchData] lines are options and which go to the free-text row.
// Passwords are shown as "*****", and so are the batch columns that a
// password field takes its value from and the values of the switches that
// carry secrets.

#include "configuration_file.h"
#include "dir_paths.h"
#include "enabled_options.h"
#include "option_catalogue.h"
#include "program_usage.h"
#include "secret_switches.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Data type names, indexed by the type number that configuration.enable and
// configuration.convertLists use, so index 0 is mail.
constexpr std::array<const char*, kDataTypeCount> kDataTypes = {"mail", "address book",
                                                                "calendar", "tasks"};

// The batch columns ($var1 to $var8) named in password fields.
std::array<bool, kBatchVariables> PasswordColumns(const Configuration& configuration) {
    // Value-initialised, so every column starts out not hidden.
    std::array<bool, kBatchVariables> columns{};
    for (const PageConfiguration& page : configuration.pages) {
        const std::string& text = page.password;
        // Slides a five-character window along the password looking for "$VARn". Case is ignored,
        // and only digits 1 to 8 count, so "$var3" marks column index 2 while "$VAR9" marks
        // nothing. The bound at + 5 <= size keeps text[at + 4] inside the string, and a password
        // shorter than five characters marks nothing.
        for (size_t at = 0; at + 5 <= text.size(); ++at) {
            const char digit = text[at + 4];
            if (text[at] == '$' && std::toupper(static_cast<unsigned char>(text[at + 1])) == 'V' &&
                std::toupper(static_cast<unsigned char>(text[at + 2])) == 'A' &&
                std::toupper(static_cast<unsigned char>(text[at + 3])) == 'R' && digit >= '1' &&
                digit <= '8')
                columns[static_cast<size_t>(digit - '1')] = true;
        }
    }
    // A column marked by any page's password is hidden in every batch row, whichever page the row
    // logs on to.
    return columns;
}

// An enabled option as the list shows it: its switch and value, or the free
// text; secrets hidden.
std::string ShownOption(const OptionRow& row, const OptionTable& options) {
    // The value comes back from ShownOptionValue already masked. A free-text row prints that value
    // alone, with no switch in front.
    const std::string value = ShownOptionValue(row, options);
    if (row.IsFreeText()) return value;
    // A switch with an empty value prints bare, so there is no trailing space after it.
    return value.empty() ? row.switch_ : row.switch_ + " " + value;
}

void PrintTime(const char* label, double time) {
    // The value -1 marks a time the configuration leaves unset. Any other value prints with five
    // decimals, e.g. 0.5 as "0.50000".
    if (time == -1)
        std::printf("  %s: not set\n", label);
    else
        std::printf("  %s: %.5f\n", label, time);
}

void Print(const Configuration& configuration, const OptionTable& options,
           const ConfigurationReading& reading) {
    std::printf("Configuration path: %s\n", reading.path.c_str());
    for (size_t type = 0; type < kDataTypeCount; ++type)
        std::printf("Migrate %s: %s\n", kDataTypes[type], configuration.enable[type] ? "yes" : "no");
    for (size_t page = 0; page < kPageCount; ++page) {
        const PageConfiguration& section = configuration.pages[page];
        std::printf("[%s] %s\n", std::string(kPageSections[page]).c_str(), section.code.c_str());
        // Any non-empty password prints as kHiddenValue, and an empty one prints empty, so a
        // missing password stays visible. The database goes through MaskedSourceText.
        std::printf("  Database: %s\n  UserId: %s\n  Password: %s\n  Misc: %s\n  Check: %d\n",
                    velcore::MaskedSourceText(section.database).c_str(), section.userId.c_str(),
                    section.password.empty() ? "" : std::string(kHiddenValue).c_str(),
                    section.misc.c_str(), section.checkValue);
    }
    for (size_t type = 0; type < kDataTypeCount; ++type) {
        std::printf("Folders of %s:\n", kDataTypes[type]);
        // For mail only, a configuration that uses the free folder text prints those lines instead
        // of the checked list. The other data types always print their convertLists.
        if (type == 0 && configuration.folderTextInUse)
            for (const std::string& line : configuration.folderText)
                std::printf("  %s\n", line.c_str());
        else
            for (const FolderItem& item : configuration.convertLists[type])
                std::printf("  [%c] %s\n", item.checked ? 'x' : ' ', item.path.c_str());
    }
    std::printf("Excluded folders:\n");
    for (const std::string& line : configuration.exclude) std::printf("  %s\n", line.c_str());
    std::printf("Folder map:\n");
    for (const PairRow& row : configuration.folderMap)
        std::printf("  %s -> %s\n", row.oldText.c_str(), row.newText.c_str());
    std::printf("Address translation:\n");
    for (const PairRow& row : configuration.translation)
        std::printf("  %s -> %s\n", row.oldText.c_str(), row.newText.c_str());
    std::printf("Batch rows:\n");
    // Worked out once, over all pages, before the rows are printed.
    const auto hidden = PasswordColumns(configuration);
    for (size_t i = 0; i < configuration.batch.size(); ++i) {
        const BatchRow& row = configuration.batch[i];
        std::printf("  %zu%s:", i + 1, row.migrated ? " (migrated)" : "");
        for (size_t column = 0; column < kBatchVariables; ++column)
            std::printf(" %s|", hidden[column] && !row.vars[column].empty()
                                    ? std::string(kHiddenValue).c_str()
                                    : row.vars[column].c_str());
        std::printf("\n");
    }
    std::printf("Enabled options:\n");
    for (const OptionRow* row : options.EnabledRows())
        std::printf("  %s\n", ShownOption(*row, options).c_str());
    // Printed only when the reading kept extra arguments. Their tokens pass through
    // MaskedSwitchTokens, so secret switch values do not appear.
    if (!reading.extraArguments.empty())
        std::printf("Extra arguments: %s\n", MaskedSwitchTokens(reading.extraArguments).c_str());
    std::printf("Schedule:\n");
    PrintTime("start", configuration.schedule.start);
    PrintTime("stop", configuration.schedule.stop);
    PrintTime("pause", configuration.schedule.pause);
    PrintTime("resume", configuration.schedule.resume);
}

}  // namespace

const char* const kUsage =
    "usage: vldcat FILE [CATALOGUE]\n"
    "Prints a configuration file (.vld) section by section, with passwords and the\n"
    "values of secret-carrying switches hidden. Its options are named from the\n"
    "option catalogue (default: vlod.dat beside vldcat). examples/*.vld are\n"
    "commented configurations.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    // Takes the file and an optional catalogue; any other count prints the usage to stderr and
    // returns 2.
    if (argc < 2 || argc > 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Without a second argument, the catalogue is kOptionCatalogueFile in the program's own
    // directory.
    const std::string catalogue =
        argc == 3 ? argv[2] : sys::ProgramDirectory(argv[0]) + kOptionCatalogueFile;
    OptionTable options;
    // A catalogue that cannot be opened or is damaged is only reported. The file is still read
    // against whatever the table holds, so its [SwitchData] lines may be sorted differently than
    // with a good catalogue.
    if (const CatalogueLoad load = options.Load(catalogue); !load.opened)
        std::fprintf(stderr, "vldcat: %s\n", CatalogueOpenFailedMessage(catalogue).c_str());
    else if (!load.problem.empty())
        std::fprintf(stderr, "vldcat: %s\n", CatalogueDamagedMessage(catalogue, load.problem).c_str());

    Configuration configuration;
    ConsoleSettings settings;
    const ConfigurationReading reading =
        ReadConfiguration(argv[1], {configuration, options, settings, {}});
    // Problems are printed whatever the result, so a file that reads can still report some.
    for (const std::string& problem : reading.problems)
        std::fprintf(stderr, "vldcat: %s\n", problem.c_str());
    // Only a kRead result is printed; any other result returns 1 after its problems are shown.
    if (reading.result != ConfigurationReading::kRead) return 1;
    Print(configuration, options, reading);
    return 0;
}
