// What the writer tests read of the notes a writer stored: the documents of
// a database, and an item's text, list entries, raw value and times.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "notes/notes_api.h"
#include "notes/notes_item_values.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace notes_probe {

// The note ids of the database's documents.
inline std::vector<notes::NOTEID> DocumentIds(notes::DBHANDLE Db) {
    std::vector<notes::NOTEID> ids;
    notes::NSFSearch(Db, nullptr, nullptr, 0, notes::NOTE_CLASS_DOCUMENT, nullptr,
                     [](void* context, const notes::SEARCH_MATCH* match) -> notes::STATUS {
                         static_cast<std::vector<notes::NOTEID>*>(context)->push_back(match->NoteID);
                         return notes::NOERROR;
                     },
                     &ids);
    return ids;
}

inline std::string Text(notes::NOTEHANDLE Note, const char* Item) {
    std::string text(20000, '\0');
    notes::ItemTextRead(Note, Item, text.data(), static_cast<notes::WORD>(text.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

inline std::vector<std::string> List(notes::NOTEHANDLE Note, const char* Item) {
    std::vector<std::string> entries;
    char text[1024];
    for (notes::WORD i = 0; notes::ItemListEntryRead(Note, Item, i, text, sizeof text); ++i) entries.push_back(text);
    return entries;
}

// The first item of the name: its type and value bytes; false when absent.
inline bool Value(notes::NOTEHANDLE Note, const char* Item, notes::WORD* Type, std::string* Bytes) {
    notes::BLOCKID block;
    notes::WORD nameLength = 0, flags = 0;
    notes::DWORD length = 0, valueLength = 0;
    char name[256];
    const void* value = nullptr;
    if (notes::ItemInfo(Note, Item, static_cast<notes::WORD>(std::strlen(Item)), &block, Type, &length) ||
        notes::ItemQuery(Note, block, name, sizeof name, &nameLength, Type, &flags, &value, &valueLength))
        return false;
    Bytes->assign(static_cast<const char*>(value), valueLength);
    return true;
}

// The time values of a time or time list item.
inline std::vector<notes::TIMEDATE> Times(notes::NOTEHANDLE Note, const char* Item) {
    notes::WORD type = 0;
    std::string bytes;
    std::vector<notes::TIMEDATE> times;
    if (!Value(Note, Item, &type, &bytes)) return times;
    notes::TIMEDATE one{};
    if (type == notes::TYPE_TIME_RANGE) notes::ReadTimeList(bytes, &times);
    else if (type == notes::TYPE_TIME && notes::ReadTime(bytes, &one)) times.push_back(one);
    return times;
}

// A time value as "YYYY-MM-DD HH:MM" of its UTC instant.
inline std::string UtcText(const notes::TIMEDATE& t) {
    notes::TIME parts;
    parts.GM = t;
    notes::TimeToParts(&parts);
    FILETIME wall{};
    com_Create_FileTime(parts.month, parts.day, parts.year, parts.hour, parts.minute, 0, &wall);
    com_OffsetFileTimeVal(&wall, -(parts.zone + (parts.dst ? 60 : 0)));
    char text[64] = "";
    com_FileTimeToText(&wall, text, sizeof text);
    return text;
}

}  // namespace notes_probe
