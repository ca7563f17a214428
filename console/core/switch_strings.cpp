#include "switch_strings.h"

#include "switch_token.h"
#include "switch_value.h"
#include "text_util.h"


namespace {

void AppendToken(std::string& out, std::string_view token) {
    out += token;
    out += kSwitchSeparator;
}

// Where the next switch of the free text begins, at or after from: a switch
// the table knows, wherever its slash stands; or a word of its own that
// begins with a slash and holds no further one, since the free text is
// where switches the catalogue does not list are typed. A word with a
// further slash (an absolute path) stays a value.
size_t NextSwitch(std::string_view text, size_t from, const OptionTable& table) {
    const auto knows = [&](std::string_view token) { return table.FindSwitch(token) != nullptr; };
    for (size_t at = text.find('/', from); at != std::string_view::npos;
         at = text.find('/', at + 1)) {
        const std::string_view word = text.substr(at, text.find(' ', at) - at);
        if (IsSwitchToken(word, knows)) return at;
        const bool startsWord = at == 0 || text[at - 1] == ' ';
        if (startsWord && word.find('/', 1) == std::string_view::npos) return at;
    }
    return std::string_view::npos;
}

// Appends each argument followed by '^', refusing one that would split.
bool AppendArguments(std::span<const std::string> args, SwitchString& out) {
    for (const std::string& arg : args) {
        out.refused = CheckSwitchValue("the command-line argument", arg);
        if (!out.ok()) return false;
        AppendToken(out.text, arg);
    }
    return true;
}

// Appends the enabled rows in table order: the free-text row as the tokens of
// its text, every other row as its switch and, when it has one, its value.
bool AppendEnabledRows(const OptionTable& table, const ValueSubstitution* substitute,
                       SwitchString& out) {
    for (const OptionRow* row : table.EnabledRows()) {
        if (row->IsFreeText()) {
            const std::string text = substitute ? (*substitute)(row->parmval) : row->parmval;
            out.refused = CheckSwitchValue(row->name, text);
            if (!out.ok()) return false;
            AppendExtraSwitches(text, table, out.text);
            continue;
        }
        if (velcore::EqualsNoCase(row->switch_, "/SSL")) out.ssl = true;
        AppendToken(out.text, row->switch_);
        const std::string value = substitute ? (*substitute)(row->parmval) : row->parmval;
        out.refused = CheckSwitchValue(row->switch_, value);
        if (!out.ok()) return false;
        if (!value.empty()) AppendToken(out.text, value);
    }
    return true;
}

SwitchString Finish(SwitchString built) {
    if (!built.ok()) built.text.clear();
    return built;
}

SwitchString BuildFromPrefix(std::string_view prefix, const OptionTable& table,
                             const ValueSubstitution* substitute) {
    SwitchString built;
    built.text = prefix;
    AppendEnabledRows(table, substitute, built);
    return Finish(std::move(built));
}

}  // namespace

void AppendExtraSwitches(std::string_view freeText, const OptionTable& table, std::string& out) {
    // The first switch starts at the first slash whatever it names.
    for (size_t at = freeText.find('/'); at != std::string_view::npos;
         at = NextSwitch(freeText, at + 1, table)) {
        const size_t blank = freeText.find(' ', at);
        AppendToken(out, freeText.substr(at, blank - at));
        if (blank == std::string_view::npos) continue;
        const size_t valueStart = blank + 1;
        std::string_view value = freeText.substr(
            valueStart, NextSwitch(freeText, valueStart, table) - valueStart);
        value = value.substr(0, value.find_last_not_of(' ') + 1);
        if (!value.empty()) AppendToken(out, value);
    }
}

SwitchString BuildCommandLinePrefix(std::span<const std::string> args) {
    SwitchString built;
    AppendToken(built.text, kConsoleMarker);
    AppendArguments(args, built);
    return Finish(std::move(built));
}

SwitchString BuildStartString(const OptionTable& table, std::span<const std::string> args,
                              bool lap) {
    SwitchString built;
    if (AppendEnabledRows(table, nullptr, built) && AppendArguments(args, built)) {
        AppendToken(built.text, kConsoleMarker);
        if (lap) AppendToken(built.text, "/LAP");
    }
    return Finish(std::move(built));
}

SwitchString BuildJobString(const OptionTable& table, const ValueSubstitution& substitute,
                            std::span<const std::string> extraArguments) {
    SwitchString built;
    if (AppendEnabledRows(table, &substitute, built)) AppendArguments(extraArguments, built);
    return Finish(std::move(built));
}

SwitchString BuildLogonTestString(std::string_view prefix, const OptionTable& table) {
    return BuildFromPrefix(prefix, table, nullptr);
}

SwitchString BuildFolderListString(std::string_view prefix, const OptionTable& table,
                                   const ValueSubstitution& substitute) {
    return BuildFromPrefix(prefix, table, &substitute);
}
