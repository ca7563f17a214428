// The values of one item of a personal folders file (a folder, message,
// attachment or recipient) as the stand-in's objects answer them: named ids
// translated into the store's map, types the stand-in keeps, 8-bit texts
// read in the item's code page, subjects without their prefix marker.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "pst_file.h"

namespace mapi::pst {

class ItemValues {
public:
    // OuterCodePage: the code page of the message that holds the item (its
    // recipients, attachments, embedded messages), for one naming none.
    ItemValues(std::shared_ptr<PstFile> file, Record record, int outerCodePage = 0)
        : file_(std::move(file)), record_(std::move(record)), outerCodePage_(outerCodePage) {}

    // A property id of the store's map; missing when the item lacks it.
    Value Get(ULONG propId) const;
    // Every tag the item holds, each in its stored type.
    std::vector<ULONG> Tags() const;
    // Every value, for rows held in memory (recipients).
    PropMap All() const;
    // The entry behind a property id, for streams; null when absent.
    EntryPtr Open(ULONG propId) const;
    const Record::Entry* Find(ULONG propId) const;
    // The code page of the item's 8-bit texts, as Outlook takes it: its
    // message code page, its Internet code page, its locale's, the outer
    // message's; 0 when nothing says.
    int CodePage() const;

private:

    std::shared_ptr<PstFile> file_;
    Record record_;
    int outerCodePage_;
    mutable std::optional<int> codePage_;  // read on first use
};

}  // namespace mapi::pst
