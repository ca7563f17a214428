// File-dialog filters as the console and the modules write them,
// "Name (*.x)|*.x|All Files (*.*)|*.*", and a browse button's hint, which
// begins "F," for a file and "D," for a directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DialogFilter {
    std::string name;      // "Name (*.x)"
    std::string patterns;  // "*.x *.y"
};

// The name and pattern pairs of a filter; a name without a pattern of its
// own (an odd last piece) stands for every file.
std::vector<DialogFilter> ParseDialogFilter(std::string_view filter);

// The same filter as Qt's file dialogs take it: "Name (*.x *.y);;...", each
// name followed by its patterns when it does not already show them.
std::string QtDialogFilter(std::string_view filter);

struct BrowseRequest {
    bool directory = false;
    std::string filter;
};

// The dialog a browse button's hint asks for: "D," a directory, else a file
// with the filter after the comma.
BrowseRequest ParseBrowseHint(std::string_view hint);
