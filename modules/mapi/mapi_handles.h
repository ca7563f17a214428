// Owning handles for MAPI objects, row sets and buffers, so that every early
// return gives back what the call took.
#pragma once

#include "mapi/mapi.h"

#include <memory>
#include <string>

struct MapiReleaser {
    void operator()(mapi::IUnknown* object) const { mapi::UlRelease(object); }
};
template <class T>
using MapiRef = std::unique_ptr<T, MapiReleaser>;

struct RowsFreer {
    void operator()(mapi::SRowSet* rows) const { mapi::FreeProws(rows); }
};
using MapiRows = std::unique_ptr<mapi::SRowSet, RowsFreer>;

struct BufferFreer {
    void operator()(void* buffer) const { mapi::MAPIFreeBuffer(buffer); }
};
using MapiProps = std::unique_ptr<mapi::SPropValue, BufferFreer>;

// The text of a string value of either width, or empty when the value is
// missing or of another type.
std::string PropText(const mapi::SPropValue& value);

// An 8-bit text of the given code page as UTF-8 (unchanged when the code
// page is unknown).
std::string CodePageToUtf8(const std::string& Text, int CodePage);
