// Folder paths in the two forms the console uses. The shown form (lists)
// separates levels with '/' and doubles a '/' that belongs to a folder name;
// the file form (configuration file, modules) separates levels with '^' and
// keeps a name's '/' single.
#pragma once

#include <string>
#include <string_view>

// Shown form to file form: "//" becomes '/', any other '/' becomes '^'.
std::string EscapeFolderName(std::string_view shown);
// File form to shown form: '^' becomes '/', '/' becomes "//".
std::string UnescapeFolderName(std::string_view file);
