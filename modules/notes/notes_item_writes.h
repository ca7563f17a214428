// Item writes of the entry writers whose failures are not theirs to act
// on: a text, number or time item set, a list entry added, an item
// deleted. The steps whose failure matters call the client themselves and
// check its answer.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "notes/notes_api.h"

inline void SetTextItem(notes::NOTEHANDLE Note, const char* Item, const std::string& Text) {
    notes::NSFItemSetText(Note, Item, Text.c_str(), 0xFFFF);
}
inline void SetNumberItem(notes::NOTEHANDLE Note, const char* Item, double Value) {
    notes::ItemNumberSet(Note, Item, &Value);
}
inline void SetTimeItem(notes::NOTEHANDLE Note, const char* Item, const notes::TIMEDATE& Value) {
    notes::NSFItemSetTime(Note, Item, &Value);
}
inline void DeleteItem(notes::NOTEHANDLE Note, const char* Item) {
    notes::ItemDelete(Note, Item, static_cast<notes::WORD>(std::strlen(Item)));
}
// One entry of a text list: the first entry creates the list, each later
// one is appended.
inline void AddListEntry(notes::NOTEHANDLE Note, const char* Item, const std::string& Entry, bool First) {
    const auto length = static_cast<notes::WORD>(std::min<size_t>(Entry.size(), 0xFFFF));
    if (First) notes::ItemListCreate(Note, Item, Entry.c_str(), length);
    else notes::ItemListAppend(Note, false, Item, static_cast<notes::WORD>(std::strlen(Item)), Entry.c_str(), length);
}
