/*
 * Exports the mail rules of the session database into mboxrules.dat in the work directory.
 * ExportMailRules lists the note ids of the "(RULES)" view and opens each note. Each Mailrule note
 * not yet recorded in the "MailRules" duplicate store is written by WriteRule as a block of lines
 * ending in "^". Action and condition entries lose a leading "and"/"or" in StripConnective, then
 * ConvertRuleAction and ConvertRuleCondition map Notes phrases onto rule keywords. Rules are
 * marked as exported only after the file closes without error.
 */
#include "notes_mail_rules.h"

#include "notes/notes_api.h"
#include "notes_log.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "velcore.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kRuleEntryCap = 250;

// Trims only blanks and tabs; text made only of these gives an empty string.
std::string TrimBlanksAndTabs(const std::string& Text) {
    const size_t first = Text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return Text.substr(first, Text.find_last_not_of(" \t") - first + 1);
}

// The text after a prefix and one blank; the text's end when it is shorter.
std::string After(const std::string& Text, size_t Length) { return Length < Text.size() ? Text.substr(Length) : ""; }

// No line of the rules file starts inside a rule text.
std::string OneLine(std::string Text) {
    for (char& c : Text)
        if (c == '\r' || c == '\n') c = ' ';
    return Text;
}

// A backslash becomes '^', so "Projects\Old" gives "Projects^Old". "($JunkMail)" in any case maps
// to "junk".
std::string MapRuleFolder(std::string Name) {
    for (char& c : Name)
        if (c == '\\') c = '^';
    return strcasecmp(Name.c_str(), "($JunkMail)") == 0 ? "junk" : Name;
}

// The phrase is found anywhere in the text, and the number after it is bytes turned into whole
// kilobytes. "size is more than 5000" gives "size larger 4". Text with neither phrase is returned
// unchanged.
std::string SizeCondition(const std::string& Text) {
    for (const auto& [phrase, word] : {std::pair{"is more than", "larger"}, std::pair{"is less than", "smaller"}}) {
        const char* at = com_FindNoCase(Text.c_str(), phrase, 0);
        if (!at) continue;
        const long n = std::strtol(at + std::strlen(phrase), nullptr, 10);
        char out[64];
        std::snprintf(out, sizeof out, "size %s %ld", word, n / 1024);
        return out;
    }
    return Text;
}

// Frees the entry buffer and closes the collection on every return from ExportMailRules.
struct RulesView {
    notes::HCOLLECTION collection = nullptr;
    notes::MEMHANDLE buffer = nullptr;
    ~RulesView() {
        if (buffer) notes::MemoryFree(buffer);
        if (collection) notes::CollectionClose(collection);
    }
};

// Writes the header lines, then each action, then each filter, then "^". Entries are read up to
// 250 characters, entries that cannot be read are skipped, and a filter that converts to empty
// text is left out.
void WriteRule(std::FILE* Out, notes::NOTEHANDLE Note, int Number, bool Enabled) {
    std::fprintf(Out, "Name=Lotus Notes rule %d\nTypes=1 0 0\nSource=1 0\nEnabled=%d\n", Number, Enabled ? 1 : 0);
    char text[kRuleEntryCap + 1];
    const notes::WORD actions = notes::ItemListCount(Note, "ActionList");
    for (notes::WORD i = 0; i < actions; ++i)
        if (notes::ItemListEntryRead(Note, "ActionList", i, text, sizeof text))
            std::fprintf(Out, "Action=%s\n", OneLine(ConvertRuleAction(StripConnective(text))).c_str());
    const notes::WORD conditions = notes::ItemListCount(Note, "ConditionList");
    for (notes::WORD i = 0; i < conditions; ++i) {
        if (!notes::ItemListEntryRead(Note, "ConditionList", i, text, sizeof text)) continue;
        const std::string filter = ConvertRuleCondition(StripConnective(text));
        if (!filter.empty()) std::fprintf(Out, "Filter=%s\n", OneLine(filter).c_str());
    }
    std::fputs("^\n", Out);
}

}  // namespace

// Drops one leading "and " or "or " in any case, then trims again. " and Subject is x" gives
// "Subject is x".
std::string StripConnective(const std::string& Text) {
    std::string text = TrimBlanksAndTabs(Text);
    if (StartsNoCase(text, "and ")) text.erase(0, 4);
    else if (StartsNoCase(text, "or ")) text.erase(0, 3);
    return TrimBlanksAndTabs(text);
}

std::string ConvertRuleAction(const std::string& Text) {
    if (StartsNoCase(Text, "don't accept message")) return "delete";
    if (StartsNoCase(Text, "send full copy to")) {
        std::string out = "SimpleForward ";
        const std::string rest = After(Text, 18);
        // Using <= handles the last segment after the final comma, and empty segments are skipped.
        // "send full copy to a, b" gives "SimpleForward TO=a;TO=b;".
        for (size_t start = 0; start <= rest.size();) {
            size_t comma = rest.find(',', start);
            if (comma == std::string::npos) comma = rest.size();
            const std::string address = TrimBlanksAndTabs(rest.substr(start, comma - start));
            if (!address.empty()) out += "TO=" + address + ";";
            start = comma + 1;
        }
        return out;
    }
    if (StartsNoCase(Text, "move to folder")) return "move " + MapRuleFolder(After(Text, 15));
    if (StartsNoCase(Text, "copy to folder")) return "copy " + MapRuleFolder(After(Text, 15));
    if (StartsNoCase(Text, "change importance to")) return "markimportance " + After(Text, 21);
    // An action with no known phrase passes through unchanged.
    return Text;
}

// Known phrases are checked before the first-word fallback, so "body or subject" becomes
// "bodyorsubject" rather than "message or subject".
std::string ConvertRuleCondition(const std::string& Text) {
    if (StartsNoCase(Text, "Subject")) return "subject " + After(Text, 8);
    if (StartsNoCase(Text, "Sender")) return "from " + After(Text, 7);
    if (StartsNoCase(Text, "to or cc")) return "to " + After(Text, 9);
    if (StartsNoCase(Text, "size")) return SizeCondition(Text);
    if (StartsNoCase(Text, "body or subject")) return "bodyorsubject " + After(Text, 16);
    if (StartsNoCase(Text, "delivery priority")) return "importance " + After(Text, 18);
    const size_t blank = Text.find(' ');
    if (blank == std::string::npos) return Text;
    std::string word = Text.substr(0, blank);
    // The fallback renames only the first word: "cc contains bob" gives "to contains bob". A text
    // with no blank is returned unchanged.
    if (strcasecmp(word.c_str(), "body") == 0) word = "message";
    else if (strcasecmp(word.c_str(), "cc") == 0 || strcasecmp(word.c_str(), "bcc") == 0) word = "to";
    return word + " " + Text.substr(blank + 1);
}

void ExportMailRules(const char* WorkDir) {
    com_Log("Attempting to export mail rules");
    notes::NOTEID view = 0;
    // With no rules view, only a warning is logged and no file is created.
    if (notes::STATUS s = notes::NIFFindDesignNote(gSession.db, "(RULES)", notes::NOTE_CLASS_VIEW, &view)) {
        LogNotesWarning("NIFFindView", s);
        return;
    }
    RulesView rules;
    if (notes::STATUS s = notes::NIFOpenCollection(gSession.db, gSession.db, view, 0, nullptr, &rules.collection)) {
        LogNotesError("NIFOpenCollection", s);
        return;
    }
    notes::COLLECTIONPOSITION position;
    notes::WORD length = 0, signal = 0;
    notes::DWORD skipped = 0, count = 0;
    if (notes::STATUS s = notes::NIFReadEntries(rules.collection, &position, 0, 1, 0, kAllEntries,
                                                notes::READ_MASK_NOTEID, &rules.buffer, &length, &skipped, &count,
                                                &signal)) {
        LogNotesError("NIFReadEntries", s);
        return;
    }
    com_Log("%d rules found", static_cast<int>(count));
    if (count == 0 || !rules.buffer) return;
    const std::string path = std::string(WorkDir) + "mboxrules.dat";
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) {
        com_Log("VL Warning: cannot create %s", path.c_str());
        return;
    }
    auto record = std::make_unique<mdat>();
    // Zeroed so the duplicate lookup sees only the Subject set below.
    std::memset(record.get(), 0, sizeof(mdat));
    // A rule counts as exported once the file holding it is closed whole;
    // until then a re-run exports it again.
    std::vector<int> written;
    const auto* ids = static_cast<const notes::NOTEID*>(notes::MemoryLock(rules.buffer));
    for (notes::DWORD i = 0; i < count; ++i) {
        notes::NOTEHANDLE note = nullptr;
        // A note that cannot be opened ends the loop. The rules written so far are still closed
        // into the file and marked.
        if (notes::STATUS s = notes::NSFNoteOpen(gSession.db, ids[i], 0, &note)) {
            LogNotesError("NSFNoteOpenExt", s);
            break;
        }
        char form[201] = "", enable[201] = "";
        notes::ItemTextRead(note, "Form", form, sizeof form);
        notes::ItemTextRead(note, "Enable", enable, sizeof enable);
        if (strcasecmp(form, "Mailrule") == 0) {
            // Numbered by position among all view entries, not only Mailrule notes, so the numbers
            // can have gaps.
            const int number = static_cast<int>(i) + 1;
            std::snprintf(record->Subject, sizeof record->Subject, "Name=Lotus Notes rule %d", number);
            if (!com_MsgIsDuplicate(record.get(), WorkDir, DUP_LOOKUP, "MailRules")) {
                WriteRule(out, note, number, std::strcmp(enable, "0") != 0);
                written.push_back(number);
            }
        }
        notes::NSFNoteClose(note);
    }
    notes::MemoryUnlock(rules.buffer);
    // The single | makes sure fclose runs even when ferror already reports an error.
    if (std::ferror(out) | (std::fclose(out) != 0)) {
        com_Log("VL Warning: cannot write %s", path.c_str());
        return;
    }
    for (const int number : written) {
        std::snprintf(record->Subject, sizeof record->Subject, "Name=Lotus Notes rule %d", number);
        com_MsgIsDuplicate(record.get(), WorkDir, DUP_MARK_NOW, "MailRules");
    }
    // Under mailDebug the file is copied to the debug folder; a failed copy is only logged.
    if (gNotes.mailDebug) {
        char base[1024] = "";
        com_GetGlobal(GLOBAL_BASEDIR, base, sizeof base);
        const std::string copy = std::string(base) + "debug/" + gNotes.debugFolder + "/mboxrules.dat";
        if (com_fcopy(path.c_str(), copy.c_str()) < 0) com_Log("VL Warning: cannot copy %s", copy.c_str());
    }
}
