// Items of an open note: several of one name in order, typed values.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "com/fault_knobs.h"
#include "notes/notes_item_values.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "objects.h"
#include "text_buffer.h"

namespace notes {
namespace {

// A length of 0 or 0xFFFF means the name is NUL-terminated. Any other length is a bound, and the
// name still ends at an earlier zero byte, so ("abc", 2) gives "ab" and ("a\0b", 3) gives "a".
std::string Name(const char* name, WORD length) {
    return length == 0 || length == 0xFFFF ? std::string(name) : std::string(name, strnlen(name, length));
}

// Names compare without regard to ASCII case, so "Body" and "BODY" name the same item.
bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Returns the index of the first matching item at or after from, or -1. A null name matches every
// item, which lets the Info calls walk all items in stored order.
int FindFrom(NOTEHANDLE note, size_t from, const char* name, WORD nameLength) {
    std::string wanted = name ? Name(name, nameLength) : std::string();
    for (size_t i = from; i < note->items.size(); ++i)
        if (!name || SameName(note->items[i].name, wanted)) return static_cast<int>(i);
    return -1;
}

// Gives null for a null note or name. The pointer points into note->items, so it goes stale once
// that vector changes.
const StoredItem* First(NOTEHANDLE note, const char* name) {
    if (!note || !name) return nullptr;
    int at = FindFrom(note, 0, name, 0);
    return at < 0 ? nullptr : &note->items[static_cast<size_t>(at)];
}

// Removes every item of the name, not only the first, and keeps the remaining items in their
// order.
void RemoveAll(NOTEHANDLE note, const std::string& name) {
    std::erase_if(note->items, [&](const StoredItem& i) { return SameName(i.name, name); });
}

// The handle records the item's position in note->items, so it names the same item only while
// nothing before it is removed or inserted. Any output pointer may be null to skip it. The length
// is the stored value's byte count.
STATUS Reply(NOTEHANDLE note, int at, BLOCKID* item, WORD* type, DWORD* length) {
    if (at < 0) return ERR_NOT_FOUND;
    const StoredItem& found = note->items[static_cast<size_t>(at)];
    if (item) *item = BLOCKID{note, at};
    if (type) *type = found.type;
    if (length) *length = static_cast<DWORD>(found.value.size());
    return NOERROR;
}

// The separator goes only between entries: {"a","b"} with ',' gives "a,b", and no entries give "".
std::string Join(const std::vector<std::string>& entries, char separator) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) text += separator;
        text += entries[i];
    }
    return text;
}

// Tries the readings in turn: text entries, then a single time or a time range, then a number. Any
// other type, or a value that does not parse, falls through to "".
std::string ValueText(WORD type, std::string_view value, char separator) {
    std::vector<std::string> entries;
    if (TextEntries(type, value, &entries)) return Join(entries, separator);
    std::vector<TIMEDATE> times;
    TIMEDATE t;
    if ((type == TYPE_TIME && ReadTime(value, &t)) ) times.push_back(t);
    else if (type != TYPE_TIME_RANGE || !ReadTimeList(value, &times)) times.clear();
    if (!times.empty()) {
        for (const TIMEDATE& one : times) {
            char text[64];
            WORD n = 0;
            // A time that does not format is left out rather than failing the whole text.
            if (TimeToText(&one, text, sizeof text, &n) == NOERROR) entries.emplace_back(text, n);
        }
        return Join(entries, separator);
    }
    double number = 0;
    if (type == TYPE_NUMBER && ReadNumber(value, &number)) {
        char text[64];
        // %g keeps six significant digits and switches to exponent form when needed: 2.5 gives
        // "2.5" and 1234567 gives "1.23457e+06".
        std::snprintf(text, sizeof text, "%g", number);
        return text;
    }
    return {};
}

// This is the shared write path for the setters. The injected fault is taken before any check, so
// a test can fail any set. Names must be 1 to 0xFFFF bytes long. With replace, every item of the
// name is removed first and the new one goes to the end, so a replaced item changes position and
// handles to later items shift.
STATUS SetItem(NOTEHANDLE note, const std::string& name, WORD type, std::string value, bool replace) {
    if (com::TakeFault(Faults().failItemSet)) return ERR_NO_MEMORY;
    if (name.empty() || name.size() > 0xFFFF) return ERR_INVALID;
    if (replace) RemoveAll(note, name);
    note->items.push_back({name, type, ITEM_SUMMARY, std::move(value)});
    return NOERROR;
}

}  // namespace

// With a null name this reports the note's first item of any name. It returns ERR_NOT_FOUND when
// nothing matches.
STATUS ItemInfo(NOTEHANDLE note, const char* name, WORD nameLength, BLOCKID* item, WORD* type, DWORD* length) {
    if (!note) return ERR_INVALID;
    return Reply(note, FindFrom(note, 0, name, nameLength), item, type, length);
}

// The search continues one past the previous handle, so feeding each result back in visits every
// item of the name in stored order. The handle must come from this note.
STATUS ItemInfoNext(NOTEHANDLE note, BLOCKID previous, const char* name, WORD nameLength, BLOCKID* item,
                    WORD* type, DWORD* length) {
    if (!note || previous.note != note || previous.index < 0) return ERR_INVALID;
    return Reply(note, FindFrom(note, static_cast<size_t>(previous.index) + 1, name, nameLength), item, type, length);
}

// The index is checked against the current item count because a handle outlives changes to the
// note. Without a name buffer the full name length is reported; with one, the copied length, which
// the capacity may cut short. The value pointer points into the stored item and holds only until
// that item or the item list changes.
STATUS ItemQuery(NOTEHANDLE note, BLOCKID item, char* name, WORD nameCapacity, WORD* nameLength, WORD* type,
                 WORD* flags, const void** value, DWORD* valueLength) {
    if (!note || item.note != note || item.index < 0 || static_cast<size_t>(item.index) >= note->items.size())
        return ERR_INVALID;
    const StoredItem& i = note->items[static_cast<size_t>(item.index)];
    size_t n = name ? CopyText(i.name, name, nameCapacity) : i.name.size();
    if (nameLength) *nameLength = static_cast<WORD>(n);
    if (type) *type = i.type;
    if (flags) *flags = i.flags;
    if (value) *value = i.value.data();
    if (valueLength) *valueLength = static_cast<DWORD>(i.value.size());
    return NOERROR;
}

bool ItemIsPresent(NOTEHANDLE note, const char* name) { return First(note, name) != nullptr; }

// Only the first entry of a text item is read. A missing item or a non-text type yields an empty
// string and 0.
WORD ItemTextRead(NOTEHANDLE note, const char* name, char* text, WORD capacity) {
    const StoredItem* item = First(note, name);
    std::vector<std::string> entries;
    std::string value = item && TextEntries(item->type, item->value, &entries) && !entries.empty() ? entries[0] : "";
    return static_cast<WORD>(CopyText(value, text, capacity));
}

WORD ItemAsText(NOTEHANDLE note, const char* name, char separator, char* text, WORD capacity) {
    const StoredItem* item = First(note, name);
    return static_cast<WORD>(CopyText(item ? ValueText(item->type, item->value, separator) : "", text, capacity));
}

// A missing item gives 0. A text item counts its entries, which may be 0, and a time range counts
// its times. Every other type counts as a single value.
WORD ItemListCount(NOTEHANDLE note, const char* name) {
    const StoredItem* item = First(note, name);
    if (!item) return 0;
    std::vector<std::string> entries;
    std::vector<TIMEDATE> times;
    if (TextEntries(item->type, item->value, &entries)) return static_cast<WORD>(entries.size());
    if (item->type == TYPE_TIME_RANGE && ReadTimeList(item->value, &times)) return static_cast<WORD>(times.size());
    return 1;
}

// entry counts from 0. Only text types have entries here, so a time range gives false.
bool ItemListEntryRead(NOTEHANDLE note, const char* name, WORD entry, char* text, WORD capacity) {
    const StoredItem* item = First(note, name);
    std::vector<std::string> entries;
    if (!item || !TextEntries(item->type, item->value, &entries) || entry >= entries.size()) return false;
    CopyText(entries[entry], text, capacity);
    return true;
}

// A time range gives its first time. Any other type, an unreadable value or an empty range gives
// false.
bool ItemTimeRead(NOTEHANDLE note, const char* name, TIMEDATE* t) {
    const StoredItem* item = First(note, name);
    if (!item || !t) return false;
    if (item->type == TYPE_TIME) return ReadTime(item->value, t);
    std::vector<TIMEDATE> times;
    if (item->type != TYPE_TIME_RANGE || !ReadTimeList(item->value, &times) || times.empty()) return false;
    *t = times[0];
    return true;
}

// Only a TYPE_NUMBER item is read; text is never converted to a number.
bool ItemNumberRead(NOTEHANDLE note, const char* name, double* number) {
    const StoredItem* item = First(note, name);
    return item && number && item->type == TYPE_NUMBER && ReadNumber(item->value, number);
}

// A null value is read as empty whatever length says.
WORD ItemValueAsText(WORD type, const void* value, DWORD length, char separator, char* text, WORD capacity) {
    std::string_view bytes(static_cast<const char*>(value), value ? length : 0);
    return static_cast<WORD>(CopyText(ValueText(type, bytes, separator), text, capacity));
}

// Unlike Name, a length of 0 here stores an empty text; only 0xFFFF means NUL-terminated.
STATUS NSFItemSetText(NOTEHANDLE note, const char* name, const char* text, WORD length) {
    return Guarded([&]() -> STATUS {
        if (!note || !name || !text) return ERR_INVALID;
        // A given length takes that many bytes: zero bytes in a text are its
        // line breaks, as the client keeps them.
        std::string value = length == 0xFFFF ? std::string(text) : std::string(text, length);
        return SetItem(note, name, TYPE_TEXT, std::move(value), true);
    });
}

STATUS NSFItemSetTime(NOTEHANDLE note, const char* name, const TIMEDATE* t) {
    return Guarded([&]() -> STATUS {
        if (!note || !name || !t) return ERR_INVALID;
        std::string value = MakeTime(*t);
        return SetItem(note, name, TYPE_TIME, std::move(value), true);
    });
}

STATUS ItemNumberSet(NOTEHANDLE note, const char* name, const double* number) {
    return Guarded([&]() -> STATUS {
        if (!note || !name || !number) return ERR_INVALID;
        // The value is the double's own bytes in memory order, sizeof(double) of them.
        return SetItem(note, name, TYPE_NUMBER, std::string(reinterpret_cast<const char*>(number), sizeof(double)), true);
    });
}

// Builds a one-entry text list from text, where a length of 0 or 0xFFFF means NUL-terminated, and
// replaces every item of the name with it.
STATUS ItemListCreate(NOTEHANDLE note, const char* name, const char* text, WORD length) {
    return Guarded([&]() -> STATUS {
        if (!note || !name || !text) return ERR_INVALID;
        std::string value;
        if (!MakeTextList({Name(text, length)}, &value)) return ERR_INVALID;
        return SetItem(note, name, TYPE_TEXT_LIST, std::move(value), true);
    });
}

// Changes only the first item of the name. Its value must be one that TextEntries can read, or the
// call fails with ERR_BAD_VALUE. A missing item is created as a one-entry list.
STATUS ItemListAppend(NOTEHANDLE note, bool allowDuplicates, const char* name, WORD nameLength, const char* text,
                      WORD length) {
    return Guarded([&]() -> STATUS {
        if (!note || !name || !text) return ERR_INVALID;
        std::string itemName = Name(name, nameLength), entry = Name(text, length);
        int at = FindFrom(note, 0, itemName.c_str(), 0);
        if (at < 0) return ItemListCreate(note, itemName.c_str(), entry.c_str(), 0xFFFF);
        StoredItem& item = note->items[static_cast<size_t>(at)];
        std::vector<std::string> entries;
        if (!TextEntries(item.type, item.value, &entries)) return ERR_BAD_VALUE;
        // Duplicates are found by exact byte comparison, unlike item names. Finding one counts as
        // success and changes nothing.
        if (!allowDuplicates && std::find(entries.begin(), entries.end(), entry) != entries.end()) return NOERROR;
        entries.push_back(entry);
        std::string value;
        if (!MakeTextList(entries, &value)) return ERR_INVALID;
        // The fault is taken after the new value is built but before the item is touched, so a
        // failed append leaves the item as it was.
        if (com::TakeFault(Faults().failItemSet)) return ERR_NO_MEMORY;
        // A single text item becomes a list once something is appended to it.
        item.type = TYPE_TEXT_LIST;
        item.value = std::move(value);
        return NOERROR;
    });
}

// With replace off, items of one name build up in call order, which is how several items of one
// name come to exist. A null value is allowed only with length 0.
STATUS NSFItemAppend(NOTEHANDLE note, WORD flags, const char* name, WORD nameLength, WORD type, const void* value,
                     DWORD length) {
    return Guarded([&]() -> STATUS {
        if (!note || !name || (!value && length)) return ERR_INVALID;
        std::string bytes(static_cast<const char*>(value), value ? length : 0);
        STATUS s = SetItem(note, Name(name, nameLength), type, std::move(bytes), false);
        // SetItem has just appended the new item, so it is the last one.
        if (s == NOERROR) note->items.back().flags = flags;
        return s;
    });
}

// ERR_NOT_FOUND leaves the note untouched; otherwise every item of the name is removed.
STATUS ItemDelete(NOTEHANDLE note, const char* name, WORD nameLength) {
    return Guarded([&]() -> STATUS {
        if (!note || !name) return ERR_INVALID;
        std::string wanted = Name(name, nameLength);
        if (FindFrom(note, 0, wanted.c_str(), 0) < 0) return ERR_NOT_FOUND;
        RemoveAll(note, wanted);
        return NOERROR;
    });
}

}  // namespace notes
