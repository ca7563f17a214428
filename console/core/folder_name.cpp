/*
 * Converts folder paths between the shown form and the file form. A lone '/' and '^' swap places,
 * and a doubled '/' in the shown form stands for one '/' in the file form.
 */
#include "folder_name.h"

std::string EscapeFolderName(std::string_view shown) {
    std::string file;
    file.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '/') {
            file += shown[i];
        } else if (i + 1 < shown.size() && shown[i + 1] == '/') {
            file += '/';
            ++i;
        } else {
            file += '^';
        }
    }
    return file;
}

std::string UnescapeFolderName(std::string_view file) {
    std::string shown;
    shown.reserve(file.size());
    for (const char c : file) {
        if (c == '^')
            shown += '/';
        else if (c == '/')
            shown += "//";
        else
            shown += c;
    }
    return shown;
}
