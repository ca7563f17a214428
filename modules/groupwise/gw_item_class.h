// What an item's class string says of it before a folder reads it as mail.
// The store's API adds items of classes beginning "GW.MESSAGE." only, so a
// class that does not, or that holds a byte no class name has, was damaged
// in the file; so was one whose kind is a single letter away from MAIL. A
// damaged class fails its item: passed over as a class the reader does not
// read, the mail would be lost under a clean run.
#pragma once

#include <string_view>

enum class GwItemClass {
    Known,    // mail or another kind this reader knows
    Unknown,  // well formed, of a kind this reader does not know
    Damaged,
};

GwItemClass ClassifyGwItemClass(std::string_view className);
