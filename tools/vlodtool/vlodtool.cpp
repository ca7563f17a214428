// vlodtool: writes the option catalogue "vlod.dat" from its source table, and
// prints a catalogue as the tree the Custom Options window shows.
//
//   vlodtool build SOURCE.tsv CATALOGUE.dat
//   vlodtool dump CATALOGUE.dat

#include "catalogue_source.h"
#include "file_replace.h"
#include "option_catalogue.h"
#include "option_table.h"
#include "program_usage.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// Encodes each record in source order and writes the whole catalogue through ReplaceFile. Any
// error returns 1, and a source error stops before ReplaceFile, so an existing catalogue is left
// alone.
int Build(const std::string& sourcePath, const std::string& cataloguePath) {
    std::ifstream in(sourcePath);
    if (!in) {
        std::fprintf(stderr, "vlodtool: cannot open %s\n", sourcePath.c_str());
        return 1;
    }
    const CatalogueSource source = ReadCatalogueSource(in);
    if (!source.error.empty()) {
        std::fprintf(stderr, "vlodtool: %s: %s\n", sourcePath.c_str(), source.error.c_str());
        return 1;
    }
    std::string catalogue;
    for (const CatalogueRecord& record : source.records)
        catalogue += EncodeCatalogueRecord(record);  // the source reader checked every size
    if (const std::string problem = ReplaceFile(cataloguePath, catalogue); !problem.empty()) {
        std::fprintf(stderr, "vlodtool: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}

// Gives the placeholder shown after a switch. Every editor kind other than none, folder, file and
// number prints as " <text>".
const char* ParmLabel(int32_t parm) {
    switch (EditorKind(parm)) {
    case kParmNone: return "";
    case kParmFolder: return " <folder>";
    case kParmFile: return " <file>";
    case kParmNumber: return " <number>";
    default: return " <text>";
    }
}

int Dump(const std::string& cataloguePath) {
    OptionTable table;
    const CatalogueLoad load = table.Load(cataloguePath);
    if (!load.opened) {
        std::fprintf(stderr, "vlodtool: cannot open %s\n", cataloguePath.c_str());
        return 1;
    }
    // Each row is indented two spaces per level. Headings show only their name, and other rows
    // also show their switch, placeholder and any help topic.
    for (const OptionRow& row : table.rows()) {
        std::printf("%*s%s", row.level * 2, "", row.name.c_str());
        if (!row.IsHeading()) {
            std::printf("  %s%s", row.switch_.c_str(), ParmLabel(row.parm));
            if (row.topic != 0) std::printf("  (help topic %d)", row.topic);
        }
        std::printf("\n");
    }
    // A damaged catalogue still prints the rows it loaded; the problem then goes to stderr and the
    // result is 1.
    if (!load.problem.empty()) {
        std::fprintf(stderr, "vlodtool: %s: %s\n", cataloguePath.c_str(), load.problem.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

const char* const kUsage =
    "usage: vlodtool build SOURCE.tsv CATALOGUE.dat\n"
    "       vlodtool dump CATALOGUE.dat\n"
    "Builds the option catalogue vlod.dat from its table (data/option_catalogue.tsv),\n"
    "or prints a catalogue as that table.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    // With no arguments the command is empty. A wrong argument count or an unknown command prints
    // the usage to stderr and returns 2.
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "build" && argc == 4) return Build(argv[2], argv[3]);
    if (command == "dump" && argc == 3) return Dump(argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
}
