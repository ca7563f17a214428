// Owning handles for MAPI objects, row sets and buffers, so that every early
// return gives back what the call took.
#pragma once

#include "mapi/mapi.h"

#include <memory>
#include <string>
#include <vector>

// An HRESULT as the unsigned number the log lines print.
inline unsigned long HresultCode(mapi::HRESULT hr) { return static_cast<unsigned long>(static_cast<mapi::ULONG>(hr)); }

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

// The folder an entry id names in Store; null when there is no store, the
// entry does not open or is not a folder (*Result: the store's answer).
MapiRef<mapi::IMAPIFolder> OpenFolderEntry(mapi::IMsgStore* Store, const std::vector<mapi::BYTE>& EntryId,
                                           mapi::HRESULT* Result);

// The message an entry id names in Store; null when there is no entry id, it
// does not open or is not a message (*Result: the store's answer).
MapiRef<mapi::IMessage> OpenMessageEntry(mapi::IMsgStore* Store, const mapi::SBinary* EntryId,
                                         mapi::HRESULT* Result);

// The text of a string value of either width, or empty when the value is
// missing or of another type.
std::string PropText(const mapi::SPropValue& value);

// The code page, or (logged) the Western one for a code page no converter
// is known for: every byte still reads as a character.
int KnownCodePage(int CodePage);

// The code page of an item's 8-bit values (mapi::TextCodePage); a message
// or Internet code page no converter is known for is logged and passed over.
int ItemTextCodePage(int MessageCodePage, int InternetCodePage, int LocaleId);

// An 8-bit text of the given code page as UTF-8.
std::string CodePageToUtf8(const std::string& Text, int CodePage);
