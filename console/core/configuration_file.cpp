#include "configuration_file.h"

#include "file_replace.h"
#include "folder_name.h"
#include "legacy_codes.h"
#include "near_names.h"
#include "served_systems.h"
#include "switch_token.h"
#include "tab_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

constexpr std::string_view kMigratingHeader = "[Migrating]";
constexpr std::string_view kContactConvertHeader = "[ContactConvert]";
constexpr std::string_view kScheduleHeader = "[ScheduleData]";
constexpr std::array<std::string_view, kDataTypeCount> kConvertHeaders = {
    "[FolderConvert]", kContactConvertHeader, "[CalendarConvert]", "[TaskConvert]"};
// Switch and value of a [SwitchData] line that the free-text row takes.
constexpr size_t kFreeTextLineMax = 249;

std::string Header(std::string_view name) { return "[" + std::string(name) + "]"; }

int IntegerAt(std::string_view line, size_t at) {
    return at < line.size() ? std::atoi(std::string(line.substr(at)).c_str()) : 0;
}

// A first byte 0xEF starts the three bytes of a UTF-8 byte-order mark.
void SkipByteOrderMark(std::istream& in) {
    if (in.peek() == 0xEF) in.ignore(3);
}

// How the problems name the file read.
std::string Named(const ConfigurationReading& reading) {
    return reading.path.empty() ? std::string("The configuration") : reading.path;
}

// A line that has the form of a section header: a name in brackets that
// starts with a letter and holds letters, digits and blanks ("[Folder Map]"
// and "[Extra0]" are headers mistyped, never folder names to take quietly).
bool LooksLikeHeader(std::string_view line) {
    return line.size() > 2 && line.front() == '[' && line.back() == ']' &&
           std::isalpha(static_cast<unsigned char>(line[1])) &&
           std::all_of(line.begin() + 1, line.end() - 1,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == ' '; });
}

// Lines without their CR and LF, with one line of lookahead: a list ends at
// the line that begins the next section, which the next step reads again.
// The sections are read by position; a header that is not the one expected
// where it stands is named in the reading's warnings, or in its problems
// when the lines below it would be read into another section.
class LineReader {
public:
    explicit LineReader(std::istream& in, ConfigurationReading* reading = nullptr) : in_(in), reading_(reading) {}

    bool Next(std::string& line) {
        if (held_) {
            held_ = false;
            line = std::move(heldLine_);
            return true;
        }
        if (!std::getline(in_, line)) return false;
        ++number_;
        if (firstNulLine_ == 0 && line.find('\0') != std::string::npos) firstNulLine_ = number_;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        return true;
    }
    void PutBack(std::string line) {
        heldLine_ = std::move(line);
        held_ = true;
    }

    // The header line just read stands where `expected` belongs.
    void ExpectHeader(const std::string& line, std::string_view expected) {
        if (line == expected || !reading_) return;
        reading_->warnings.push_back(Named(*reading_) + " line " + std::to_string(number_) + ": \"" + line +
                                     "\" stands where " + std::string(expected) + " belongs; its lines are read as " +
                                     std::string(expected) + ".");
    }
    // Whether the header-like line just read, inside `section`, ends it in
    // place of `end`: when it is `end` mistyped (a warning). Any other
    // header is a problem: its lines are read as `section` lines.
    bool EndsSectionInstead(const std::string& line, std::string_view section, std::string_view end) {
        if (!reading_) return false;
        const std::string where = Named(*reading_) + " line " + std::to_string(number_) + ": \"" + line + "\"";
        if (IsNearName(line, end)) {
            reading_->warnings.push_back(where + " stands where " + std::string(end) + " belongs; it is read as " +
                                         std::string(end) + ".");
            return true;
        }
        reading_->problems.push_back(where + " is not " + std::string(end) + ", the header expected after the " +
                                     std::string(section) + " lines; the lines below it would be read as " +
                                     std::string(section) + " lines. Remove or rename it.");
        return false;
    }

    // The first line that holds a NUL byte, 0 when none does. A value read
    // through C strings would end at it (a path cut short names another
    // directory), so such a file is refused rather than read in part.
    int FirstNulLine() const { return firstNulLine_; }

private:
    std::istream& in_;
    ConfigurationReading* reading_;
    std::string heldLine_;
    bool held_ = false;
    int number_ = 0;
    int firstNulLine_ = 0;
};

// Reads the lines of `section` up to the line end, which is consumed. False
// when the file ended before it.
template <class Take>
bool ReadUpTo(LineReader& lines, std::string_view section, std::string_view end, Take take) {
    std::string line;
    while (lines.Next(line)) {
        if (line == end) return true;
        if (LooksLikeHeader(line) && lines.EndsSectionInstead(line, section, end)) return true;
        take(line);
    }
    return false;
}

// The header, the code, the four logon fields and the check box. At the end
// of the file the section stops, and what it did not reach keeps its value.
// A tag no system has is a problem when the page's data type is enabled.
void ReadPageSection(LineReader& lines, size_t page, PageConfiguration& section, bool enabled,
                     const KnowsSystemCode& knowsCode, const SystemModuleCall& moduleOf,
                     ConfigurationReading& reading) {
    std::string line;
    if (!lines.Next(line)) return;
    lines.ExpectHeader(line, Header(kPageSections[page]));
    if (!lines.Next(line)) return;
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
        line = LegacyCodeLookup(page, line);
    if (!line.empty() && line != kUnselectedCode && knowsCode && !knowsCode(page, line)) {
        (enabled ? reading.problems : reading.warnings)
            .push_back(UnknownSystemTagProblem(static_cast<int>(page), line, moduleOf));
        line.clear();
    }
    section.code = line.empty() ? std::string(kUnselectedCode) : line;
    for (std::string* field :
         {&section.database, &section.userId, &section.password, &section.misc}) {
        if (!lines.Next(line)) return;
        *field = line;
    }
    if (lines.Next(line)) section.checkValue = std::atoi(line.c_str()) != 0;
}

// A list that does not begin with its header is read in its place when it
// begins with a header-like line.
void ReadConvertList(LineReader& lines, std::string_view header, std::vector<FolderItem>& list) {
    list.clear();
    std::string line;
    if (!lines.Next(line)) return;
    if (line != header) {
        if (!LooksLikeHeader(line)) return;
        lines.ExpectHeader(line, header);
    }
    while (lines.Next(line)) {
        if (!line.empty() && line[0] == '[') {
            lines.PutBack(std::move(line));
            return;
        }
        if (line.size() > 1) list.push_back({UnescapeFolderName(line.substr(1)), line[0] == '*'});
    }
}

void ReadPairGrid(LineReader& lines, std::string_view section, std::string_view end, std::vector<PairRow>& rows) {
    rows.clear();
    ReadUpTo(lines, section, end, [&](const std::string& line) {
        PairRow row;
        std::string* cells[] = {&row.oldText, &row.newText};
        size_t filled = 0;
        for (std::string_view piece : SplitAtTabs(line))
            if (!piece.empty() && filled < std::size(cells)) *cells[filled++] = piece;
        rows.push_back(std::move(row));
    });
}

// Only a piece followed by a TAB counts: pieces 1 to 8 are the variables and
// piece 9 the Migrated mark.
void ReadBatchGrid(LineReader& lines, std::string_view end, std::vector<BatchRow>& rows) {
    rows.clear();
    ReadUpTo(lines, "[BatchData]", end, [&](const std::string& line) {
        std::vector<std::string_view> pieces = SplitAtTabs(line);
        pieces.pop_back();  // the text after the last TAB
        BatchRow row;
        for (size_t i = 0; i < pieces.size() && i < kBatchVariables; ++i) row.vars[i] = pieces[i];
        if (pieces.size() > kBatchVariables)
            row.migrated = std::atoi(std::string(pieces[kBatchVariables]).c_str()) != 0;
        rows.push_back(std::move(row));
    });
}

// The switches typed in the free-text row, when the line holds them: written
// behind the row's own name, or, in files written before that, a bare line
// whose value names a further catalogued switch (no catalogued value holds
// one, while "/GN Archive /D49 1" typed as extra switches does).
std::optional<std::string_view> TypedSwitches(std::string_view line, const OptionTable& options) {
    if (line.size() > kFreeTextSwitch.size() && line.starts_with(kFreeTextSwitch) &&
        line[kFreeTextSwitch.size()] == ' ')
        return line.substr(kFreeTextSwitch.size() + 1);
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || !options.FindSwitch(line.substr(0, blank))) return std::nullopt;
    for (size_t at = line.find(" /", blank); at != std::string_view::npos; at = line.find(" /", at + 1)) {
        const std::string_view word = line.substr(at + 1, line.find(' ', at + 1) - at - 1);
        if (options.FindSwitch(word)) return line;
    }
    return std::nullopt;
}

// False when the file ended before "[ScheduleData]".
bool ReadSwitchData(LineReader& lines, ConfigurationTarget& target,
                    ConfigurationReading& reading) {
    OptionTable& options = target.options;
    options.ClearAll();
    const OptionRow* freeText = options.FreeTextRow();
    return ReadUpTo(lines, "[SwitchData]", kScheduleHeader, [&](const std::string& line) {
        if (line.empty()) return;
        if (line[0] == kSwitchSeparator) {
            reading.extraArguments = line;
            return;
        }
        std::string refused;
        if (const std::optional<std::string_view> typed = TypedSwitches(line, options)) {
            if (freeText) refused = options.SetOption(options.IndexOf(*freeText), true, *typed);
            else refused = "The option line \"" + line + "\" matches no option and is left out.";
            if (!refused.empty()) reading.problems.push_back(refused);
            return;
        }
        const size_t blank = line.find(' ');
        const std::string_view switchText = std::string_view(line).substr(0, blank);
        const std::string_view value =
            blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
        if (const OptionRow* row = options.FindSwitch(switchText)) {
            refused = options.SetOption(options.IndexOf(*row), true, value);
            if (refused.empty())
                ApplyConsoleSwitch(target.settings, switchText, value, SwitchSource::kConfiguration);
        } else if (freeText && switchText.size() + value.size() <= kFreeTextLineMax) {
            // A later such line takes the place of an earlier one.
            refused = options.SetOption(options.IndexOf(*freeText), true, line);
        } else {
            refused = "The option line \"" + line + "\" matches no option and is left out.";
        }
        if (!refused.empty()) reading.problems.push_back(refused);
    });
}

// Start, stop, pause and resume, separated by commas; a value that is
// missing or not a number keeps the previous one.
void ReadSchedule(std::string_view line, ScheduleTimes& schedule) {
    double* times[] = {&schedule.start, &schedule.stop, &schedule.pause, &schedule.resume};
    size_t start = 0;
    for (double* time : times) {
        const size_t comma = line.find(',', start);
        std::string_view text = line.substr(start, comma - start);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        double value;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc{} && end != text.data()) *time = value;
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void WriteLine(std::ostream& out, std::string_view text) {
    out << text << "\r\n";
}

// "%.5f" without regard to the process's locale.
std::string FixedFive(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                         std::chars_format::fixed, 5);
    return ec == std::errc{} ? std::string(buffer, end) : "-1.00000";
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           }) != text.end();
}

// The first line that is not a note: lines that begin with '#' (and blank
// lines) before "[Migrating]" explain a hand-written file, as the examples'
// do. The console writes none and keeps none when it saves.
bool NextAfterNotes(LineReader& lines, std::string& line) {
    while (lines.Next(line))
        if (!line.empty() && line[0] != '#') return true;
    return false;
}

}  // namespace

void ReadConfigurationText(std::istream& in, bool hasContactLists, ConfigurationTarget target,
                           ConfigurationReading& reading) {
    SkipByteOrderMark(in);
    LineReader lines(in, &reading);
    std::string line;
    if (!NextAfterNotes(lines, line) || line != kMigratingHeader) {
        reading.result = ConfigurationReading::kNotConfiguration;
        // Text saved as UTF-16 has a NUL after each ASCII character.
        const bool wide = line.find('\0') != std::string::npos;
        reading.problems.push_back(Named(reading) + " is not a configuration file: it does not begin with " +
                                   std::string(kMigratingHeader) +
                                   (wide ? " (it looks like UTF-16 text; save it as UTF-8)" : ""));
        return;
    }
    Configuration& configuration = target.configuration;
    if (lines.Next(line))
        for (size_t type = 0; type < kDataTypeCount; ++type)
            configuration.enable[type] = IntegerAt(line, 2 * type) != 0;
    for (size_t page = 0; page < kPageCount; ++page)
        ReadPageSection(lines, page, configuration.pages[page], configuration.enable[page / 2], target.knowsCode,
                        target.moduleOf, reading);

    configuration.folderTextInUse = false;
    configuration.folderText.clear();
    ReadConvertList(lines, kConvertHeaders[0], configuration.convertLists[0]);
    for (size_t type = 1; type < kDataTypeCount; ++type) {
        if (hasContactLists)
            ReadConvertList(lines, kConvertHeaders[type], configuration.convertLists[type]);
        else
            configuration.convertLists[type].clear();
    }
    if (lines.Next(line)) lines.ExpectHeader(line, "[FolderExclude]");
    configuration.exclude.clear();
    ReadUpTo(lines, "[FolderExclude]", "[FolderMap]", [&](const std::string& text) {
        configuration.exclude.push_back(text);
    });
    ReadPairGrid(lines, "[FolderMap]", "[TranslationTable]", configuration.folderMap);
    ReadPairGrid(lines, "[TranslationTable]", "[BatchData]", configuration.translation);
    ReadBatchGrid(lines, "[SwitchData]", configuration.batch);
    if (!ReadSwitchData(lines, target, reading))
        reading.problems.push_back(Named(reading) + " is cut short: it ends before its " +
                                   std::string(kScheduleHeader) + " line");
    if (lines.Next(line) && !line.empty()) ReadSchedule(line, configuration.schedule);
    while (lines.Next(line)) continue;  // read to the end only to find a NUL byte
    if (lines.FirstNulLine() != 0)
        reading.problems.push_back(Named(reading) + " line " + std::to_string(lines.FirstNulLine()) +
                                   " holds a NUL byte, which no line of a configuration may hold; the file is "
                                   "damaged or not plain text. Remove the byte.");
    reading.result = ConfigurationReading::kRead;
}

LegacyDelimiter ConvertLegacyDelimiter(const std::string& path) {
    LegacyDelimiter legacy;
    std::ifstream in(path, std::ios::binary);
    SkipByteOrderMark(in);
    LineReader lines(in);
    std::string line;
    // Only a configuration is rewritten: a wrong file picked in the dialog
    // stays as it is.
    const bool isConfiguration = NextAfterNotes(lines, line) && line == kMigratingHeader;
    bool tildeLines = false;
    do {
        legacy.hasContactConvert |= line == kContactConvertHeader;
        tildeLines |= !line.empty() && line.back() == '~';
    } while (lines.Next(line));
    if (!isConfiguration || !tildeLines) return legacy;

    in.clear();
    in.seekg(0);
    SkipByteOrderMark(in);
    ReplacingFile out;
    if (std::string problem = out.Open(path, 0600); !problem.empty()) {
        legacy.problem = "The older configuration could not be converted: " + problem;
        return legacy;
    }
    LineReader copy(in);
    while (copy.Next(line)) {
        if (!line.empty() && line.back() == '~') std::replace(line.begin(), line.end(), '~', '\t');
        WriteLine(out.stream(), line);
    }
    if (std::string problem = out.Commit(); !problem.empty()) {
        legacy.problem = "The older configuration could not be converted: " + problem;
        return legacy;
    }
    legacy.converted = true;
    return legacy;
}

std::string CannotOpenConfigurationMessage(const std::string& path) {
    return "Cannot open configuration file " + path;
}

ConfigurationReading ReadConfiguration(const std::string& path, ConfigurationTarget target) {
    ConfigurationReading reading;
    reading.path = path;
    if (!std::ifstream(path, std::ios::binary)) {
        reading.problems.push_back(CannotOpenConfigurationMessage(path));
        return reading;
    }
    const LegacyDelimiter legacy = ConvertLegacyDelimiter(path);
    reading.convertedDelimiter = legacy.converted;
    if (!legacy.problem.empty()) reading.problems.push_back(legacy.problem);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reading.problems.push_back(CannotOpenConfigurationMessage(path));
        return reading;
    }
    ReadConfigurationText(in, legacy.hasContactConvert, target, reading);
    if (reading.result == ConfigurationReading::kRead && !legacy.hasContactConvert)
        reading.path = DirectoryOf(path) + std::string(kDefaultConfigurationName);
    return reading;
}

std::string CheckConfigurationText(const Configuration& configuration, const OptionTable& options) {
    const auto refuse = [](std::string_view what, std::string_view text) {
        return "The " + std::string(what) + " \"" + std::string(text) +
               "\" holds a line break or TAB, which the configuration file cannot store.";
    };
    for (const PageConfiguration& page : configuration.pages)
        for (const std::string* text :
             {&page.code, &page.database, &page.userId, &page.misc})
            if (HasLineBreak(*text)) return refuse("logon field", *text);
    for (const PageConfiguration& page : configuration.pages)
        if (HasLineBreak(page.password)) return refuse("password", "*****");
    for (const auto& list : configuration.convertLists)
        for (const FolderItem& item : list)
            if (HasLineBreak(item.path)) return refuse("folder", item.path);
    for (const auto* lines : {&configuration.folderText, &configuration.exclude})
        for (const std::string& line : *lines)
            if (HasLineBreak(line)) return refuse("folder", line);
    for (const auto* grid : {&configuration.folderMap, &configuration.translation})
        for (const PairRow& row : *grid)
            for (const std::string* cell : {&row.oldText, &row.newText})
                if (cell->find_first_of("\r\n\t") != std::string::npos)
                    return refuse("cell", *cell);
    // A batch value may be a password: the row and the variable are named,
    // never the value.
    for (size_t r = 0; r < configuration.batch.size(); ++r)
        for (size_t v = 0; v < kBatchVariables; ++v)
            if (configuration.batch[r].vars[v].find_first_of("\r\n\t") != std::string::npos)
                return "The value of $VAR" + std::to_string(v + 1) + " in batch row " + std::to_string(r + 1) +
                       " holds a line break or TAB, which the configuration file cannot store.";
    for (const OptionRow* row : options.EnabledRows())
        if (HasLineBreak(row->parmval)) return refuse("option value", row->parmval);
    return {};
}

void WriteConfigurationText(std::ostream& out, const Configuration& configuration,
                            const OptionTable& options, std::string_view extraArguments, bool jobCopy) {
    const auto& enable = configuration.enable;
    WriteLine(out, kMigratingHeader);
    WriteLine(out, std::to_string(enable[0]) + " " + std::to_string(enable[1]) + " " +
                       std::to_string(enable[2]) + " " + std::to_string(enable[3]));
    for (size_t page = 0; page < kPageCount; ++page) {
        const PageConfiguration& section = configuration.pages[page];
        WriteLine(out, Header(kPageSections[page]));
        WriteLine(out, section.code.empty() ? kUnselectedCode : section.code);
        for (const std::string* field :
             {&section.database, &section.userId, &section.password, &section.misc})
            WriteLine(out, *field);
        WriteLine(out, section.checkValue ? "1" : "0");
    }

    for (size_t type = 0; type < kDataTypeCount; ++type) {
        WriteLine(out, kConvertHeaders[type]);
        if (type == 0 && configuration.folderTextInUse) {
            for (const std::string& line : configuration.folderText) WriteLine(out, "*" + line);
            continue;
        }
        for (const FolderItem& item : configuration.convertLists[type])
            WriteLine(out, std::string(item.checked ? "*" : " ").append(EscapeFolderName(item.path)));
    }
    WriteLine(out, "[FolderExclude]");
    for (const std::string& line : configuration.exclude) WriteLine(out, line);

    const auto writePairs = [&](std::string_view header, const std::vector<PairRow>& rows) {
        WriteLine(out, header);
        for (const PairRow& row : rows)
            if (!row.oldText.empty() || !row.newText.empty())
                WriteLine(out, row.oldText + "\t" + row.newText + "\t");
    };
    writePairs("[FolderMap]", configuration.folderMap);
    writePairs("[TranslationTable]", configuration.translation);

    WriteLine(out, "[BatchData]");
    // A job learns its row by number: in its copy an empty row keeps its
    // place (as a line of TABs, never marked), so row n is the grid's row n.
    const auto& batch = configuration.batch;
    const auto lastFilled = std::find_if(batch.rbegin(), batch.rend(), [](const BatchRow& row) {
        return std::any_of(row.vars.begin(), row.vars.end(), [](const std::string& cell) { return !cell.empty(); });
    });
    const size_t rowsWritten = jobCopy ? static_cast<size_t>(batch.rend() - lastFilled) : batch.size();
    for (size_t r = 0; r < rowsWritten; ++r) {
        const BatchRow& row = batch[r];
        std::string line;
        for (const std::string& cell : row.vars) line += cell + "\t";
        const bool empty = line.size() == kBatchVariables;
        if (empty && !jobCopy) continue;  // all cells empty, marked or not
        WriteLine(out, line + (row.migrated && !empty ? "1\t" : "\t"));
    }

    WriteLine(out, "[SwitchData]");
    for (const OptionRow* row : options.EnabledRows()) {
        if (row->IsFreeText())
            WriteLine(out, std::string(kFreeTextSwitch) + " " + row->parmval);
        else
            WriteLine(out, row->parmval.empty() ? row->switch_ : row->switch_ + " " + row->parmval);
    }
    if (!extraArguments.empty()) WriteLine(out, extraArguments);

    const ScheduleTimes& schedule = configuration.schedule;
    WriteLine(out, "[ScheduleData]");
    WriteLine(out, FixedFive(schedule.start) + "," + FixedFive(schedule.stop) + "," +
                       FixedFive(schedule.pause) + "," + FixedFive(schedule.resume));
}

bool NoteVariables(const Configuration& configuration) {
    for (size_t page = 0; page < kPageCount; ++page) {
        if (!configuration.enable[page / 2]) continue;
        const PageConfiguration& section = configuration.pages[page];
        for (const std::string* field :
             {&section.database, &section.userId, &section.password, &section.misc})
            if (ContainsNoCase(*field, "$VAR")) return true;
    }
    return false;
}
