// The option catalogue's source table (data/option_catalogue.tsv), from which
// the build writes "vlod.dat". One option a line, seven fields separated by
// tabs: category, subcategory (empty: the option hangs under its category),
// name, switch, kind of parameter (none, text, folder, file or number), help
// topic, description. Lines of one category, and of one subcategory within
// it, stand together; blank lines and lines beginning with '#' are skipped.
#pragma once

#include "option_catalogue.h"

#include <istream>
#include <string>
#include <vector>

struct CatalogueSource {
    std::vector<CatalogueRecord> records;  // in file order, headings included
    std::string error;                     // "line N: why"; records is then empty
};

CatalogueSource ReadCatalogueSource(std::istream& in);
