// The logon panel of each source and target kind.
#pragma once

#include "module.h"

#include <string>

struct ExpressPanelFields {
    char* databaseLabel;
    char* databaseDefault;
    char* checkBoxLabel;
    char* browseFilter;
};

// Fills the panel for DataType, AdrType and Tag; storeRoot is the store
// directory the registry names (empty when none), documentsDir the user's
// documents directory ending in '/'; oed: /OED was given. Labels the panel
// does not use are set empty; the database default is filled only when it
// is empty, except for mail.
void FillExpressPanel(int DataType, int AdrType, const std::string& Tag, const std::string& storeRoot,
                      const std::string& documentsDir, const ExpressPanelFields& fields,
                      bool oed);
