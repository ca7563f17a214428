// The values of a note's rich-text items of one name, one after the other.
#pragma once

#include <functional>
#include <string_view>

#include "notes/notes_types.h"

// Calls Take with the value of every item named Name whose type is rich
// text, in the note's order.
void EachRichTextItem(notes::NOTEHANDLE Note, const char* Name, const std::function<void(std::string_view)>& Take);
