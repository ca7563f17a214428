// The folder text: a folder's path (levels joined by '^') followed by
// " {VL:<items>:FCLASS:<class>}", the form in which modules report folders and
// the console lists them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#define FOLDER_TEXT_FORMAT "%s {VL:%d:FCLASS:%d}"

struct FolderText {
    std::string path;
    int items = 0;
    int fclass = 0;
};

// Reads a folder text. The marker is taken at its last occurrence, since a
// folder's own name may contain " {VL:". A text without a well-formed marker
// is all path, with 0 items of class 0; the result then is false.
inline bool ParseFolderText(std::string_view text, FolderText& out) {
    out = FolderText{std::string(text)};
    const size_t at = text.rfind(" {VL:");
    if (at == std::string_view::npos) return false;
    std::string tail(text.substr(at + 5));  // "<items>:FCLASS:<class>}"
    int items = 0, fclass = 0, consumed = 0;
    if (std::sscanf(tail.c_str(), "%d:FCLASS:%d}%n", &items, &fclass, &consumed) != 2 ||
        consumed != static_cast<int>(tail.size()))
        return false;
    out.path.assign(text.substr(0, at));
    out.items = items;
    out.fclass = fclass;
    return true;
}
