// Small catalogues for tests, built from records.
#pragma once

#include "option_catalogue.h"

#include <initializer_list>
#include <string>

inline CatalogueRecord Category(std::string name) {
    return HeadingRecord(kCatalogueCategory, std::move(name));
}
inline CatalogueRecord Subcategory(std::string name) {
    return HeadingRecord(kCatalogueSubcategory, std::move(name));
}
inline CatalogueRecord EndOfSubcategory() { return EndOfSubcategoryRecord(); }
// When no name is given, the name becomes "Option " plus the switch. That way a case that cares
// only about the switch still gives the record a non-empty name.
inline CatalogueRecord Option(std::string switchText, int8_t parm = 0, std::string name = "",
                              std::string desc = "", uint16_t topic = 0) {
    if (name.empty()) name = "Option " + switchText;
    return OptionRecord(std::move(name), std::move(switchText), parm, std::move(desc), topic);
}

// Joins each record's encoding in list order, giving the bytes a CatalogueReader would read from a
// built catalogue file.
inline std::string Catalogue(std::initializer_list<CatalogueRecord> records) {
    std::string bytes;
    for (const CatalogueRecord& record : records) bytes += EncodeCatalogueRecord(record);
    return bytes;
}
