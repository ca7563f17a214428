// The texts the writers put on a new GroupWise item: UTF-16 values made from
// the record's UTF-8 (a text that does not convert goes over as "N/A"), and
// the item's from-text, subject and body.
#pragma once

#include "gw_com.h"

#include <string>
#include <string_view>

// Utf8 as UTF-16 of at most MaxUnits units (0: no limit), cut on a character
// boundary; "N/A" when Utf8 is not valid UTF-8.
std::u16string GwWriteText(std::string_view Utf8, size_t MaxUnits = 0);

// The most characters of a name, title or place the writers put on an item.
inline constexpr size_t kGwNameUnitsMax = 511;

void PutFromText(gw::IGWMessage* Item, const std::string& Text);

// The item's subject or body, which GroupWise keeps as formatted text.
enum class ItemText { Subject, Body };

// Sets the plain text of the item's subject or body: S_OK; E_POINTER when
// the item has no such text; the failing call's code otherwise.
com::HRESULT PutItemText(gw::IGWMessage* Item, ItemText Which, const std::u16string& Text);
