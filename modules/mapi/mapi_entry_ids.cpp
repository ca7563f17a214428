/*
 * Reads messages by entry id rather than by walking a folder. The value is either a file of
 * entry-id lines or a single line. Each line is parsed into id bytes and a .msg name, opened from
 * the store and read into run's record. It is then reported through StatusMsg, handed to
 * OutputMsg, and released before the next line. run.ItemNumber advances per message handed on and
 * is copied to run.ItemCount at the end.
 */
#include "mapi_entry_ids.h"

#include "mapi_file_value.h"
#include "mapi_handles.h"
#include "mapi_message_object.h"
#include "mapi_settings.h"
#include "reader_text.h"
#include "velcore.h"

#include <cctype>
#include <cstdio>

using namespace mapi;

namespace {

// Returns -1 for any character that is not a hex digit; callers use that to stop decoding.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

enum class ReadResult { kNotOpened, kFailed, kRead };

// Opens and reads one message into the record; kNotOpened is logged, and so
// is kFailed: a message read only in part, which is not handed on.
ReadResult ReadListedEntry(FolderRun& run, IMsgStore* store, const EntryIdLine& entry) {
    ULONG type = 0;
    IUnknown* raw = nullptr;
    // A null store is treated as a failed open (MAPI_E_NOT_FOUND), so the line is logged and
    // passed over.
    const HRESULT hr = store ? store->OpenEntry(static_cast<ULONG>(entry.id.size()), entry.id.data(), nullptr,
                                                MAPI_BEST_ACCESS, &type, &raw)
                             : MAPI_E_NOT_FOUND;
    // An id that opens something other than a message, such as a folder, is refused in the same
    // way as one that does not open.
    if (hr != S_OK || type != MAPI_MESSAGE) {
        UlRelease(raw);
        com_Log("VL Warning: Unable to open entry ID: %s, error=%lu", entry.hex.c_str(),
                static_cast<unsigned long>(hr));
        return ReadResult::kNotOpened;
    }
    // The .msg name is set before reading, so it is in the record when OutputMsg saves it.
    com_strncpy(run.Record->MsgFile, entry.msgFile.c_str(), sizeof run.Record->MsgFile - 1);
    const bool whole = ReadMessageObject(static_cast<IMessage*>(raw), run.Record, run.WorkDir);
    UlRelease(raw);
    if (!whole) {
        com_Log("VL Warning: entry ID %s not read whole, not converted", entry.hex.c_str());
        return ReadResult::kFailed;
    }
    if (Settings().logSubjects) com_Log("EID subject=%s, EID=%s", run.Record->Subject, entry.hex.c_str());
    return ReadResult::kRead;
}

void ReadFile(FolderRun& run, IMsgStore* store, const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "r");
    if (!in) {
        com_Log("VL Error - unable to open EID file %s", path.c_str());
        return;
    }
    FileLines lines(in);
    for (long length; (length = lines.Next()) >= 0;) {
        const std::string line(lines.Line(), WithoutLineEnd(lines.Line(), static_cast<size_t>(length)));
        EntryIdLine entry;
        if (line.empty() || !ParseEntryIdLine(line, &entry)) continue;
        const ReadResult read = ReadListedEntry(run, store, entry);
        // When the message did not open, nothing was read into the record, so there is no status,
        // no release and no count.
        if (read == ReadResult::kNotOpened) continue;
        int skipNext = 0, deleteThis = 0, stop = 0;
        // A partly read message is reported as skipped and is neither translated nor output.
        run.StatusMsg(run.Record, "", read == ReadResult::kRead ? ITEM_CONVERTED : ITEM_SKIPPED, &skipNext,
                      &deleteThis, &stop);
        if (read == ReadResult::kRead) {
            com_AddressTranslate(run.Record);
            run.OutputMsg(run.Record, run.WriteContext, run.WorkDir, run.ItemNumber);
        }
        // Released after every read, whole or partial, so the next line starts with an empty
        // record.
        ReleaseItem(run);
        if (stop) break;
        // Only messages handed on advance the number; when stop is set, the loop breaks before
        // this increment.
        if (read == ReadResult::kRead) ++run.ItemNumber;
    }
    std::fclose(in);
}

}  // namespace

bool ParseEntryIdLine(const std::string& Line, EntryIdLine* Out) {
    const size_t comma = Line.find(',');
    Out->hex = Line.substr(0, comma);
    if (comma != std::string::npos) {
        Out->msgFile = Line.substr(comma + 1);
        // A single blank after the comma is dropped; "AB01, x.msg" gives "x.msg".
        if (!Out->msgFile.empty() && Out->msgFile[0] == ' ') Out->msgFile.erase(0, 1);
    } else {
        // Without a comma, the file is named after the hex text, e.g. "AB01.msg".
        Out->msgFile = Out->hex + ".msg";
    }
    Out->id.clear();
    // Decodes pairs of digits and stops at the first pair with a non-hex character.
    for (size_t i = 0; i + 1 < Out->hex.size(); i += 2) {
        const int high = HexDigitValue(Out->hex[i]), low = HexDigitValue(Out->hex[i + 1]);
        if (high < 0 || low < 0) break;
        Out->id.push_back(static_cast<BYTE>(high << 4 | low));
    }
    // Valid when every pair decoded and any odd last character is hex. "0A1" gives one byte and
    // passes, dropping the final digit; "0G" decodes nothing and fails.
    const bool hex = !Out->hex.empty() && Out->id.size() == Out->hex.size() / 2 &&
                     (Out->hex.size() % 2 == 0 || HexDigitValue(Out->hex.back()) >= 0);
    if (!hex) com_Log("VL Warning: entry ID line is not hexadecimal, passed over: %.80s", Line.c_str());
    return hex;
}

void ReadByEntryIds(FolderRun& run, IMsgStore* Store, const std::string& Value) {
    if (NamesFile(Value)) {
        ReadFile(run, Store, Value);
    } else {
        EntryIdLine entry;
        // A line that does not parse counts as not opened, so no release follows.
        const ReadResult read = ParseEntryIdLine(Value, &entry) ? ReadListedEntry(run, Store, entry) : ReadResult::kNotOpened;
        if (read == ReadResult::kRead) {
            com_AddressTranslate(run.Record);
            // Under readOnlyApi the message is read but not output, and it still counts as one
            // item.
            if (!Settings().readOnlyApi) run.OutputMsg(run.Record, run.WriteContext, run.WorkDir, 0);
            run.ItemNumber = 1;
        }
        if (read != ReadResult::kNotOpened) ReleaseItem(run);
    }
    run.ItemCount = run.ItemNumber;
}
