/*
 * Splits bar-separated dialog filters into name and pattern pairs, rewrites them for Qt's file
 * dialogs, and reads a browse button's hint. QtDialogFilter goes through ParseDialogFilter, so
 * both work on the same pairs.
 */
#include "dialog_filter.h"

namespace {

std::vector<std::string_view> SplitBars(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        // substr with npos takes the rest, so the last piece is always pushed; a trailing bar
        // gives an empty final piece.
        pieces.push_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) return pieces;
        start = bar + 1;
    }
}

}  // namespace

std::vector<DialogFilter> ParseDialogFilter(std::string_view filter) {
    std::vector<DialogFilter> filters;
    if (filter.empty()) return filters;
    const std::vector<std::string_view> pieces = SplitBars(filter);
    // Pieces pair up as name then patterns; e.g. "Text|*.txt|All" gives Text with *.txt, and All
    // with "*".
    for (size_t i = 0; i < pieces.size(); i += 2) {
        DialogFilter f;
        f.name = pieces[i];
        f.patterns = i + 1 < pieces.size() ? std::string(pieces[i + 1]) : "*";
        // Each ';' between patterns becomes a blank, the separator Qt expects inside the
        // parentheses.
        for (char& c : f.patterns)
            if (c == ';') c = ' ';
        // A pair whose name is empty is dropped together with its patterns.
        if (!f.name.empty()) filters.push_back(std::move(f));
    }
    return filters;
}

std::string QtDialogFilter(std::string_view filter) {
    std::string qt;
    for (const DialogFilter& f : ParseDialogFilter(filter)) {
        if (!qt.empty()) qt += ";;";
        // Names on this platform need no dot: "*.*" would miss "README".
        std::string name = f.name;
        if (const size_t every = name.find("(*.*)"); every != std::string::npos)
            name.replace(every, 5, "(*)");
        const std::string patterns = f.patterns == "*.*" ? "*" : f.patterns;
        qt += name;
        // A name that already shows its patterns in parentheses is left as it is, so no second
        // list is added.
        if (name.find('(') == std::string::npos) qt += " (" + patterns + ")";
    }
    return qt;
}

BrowseRequest ParseBrowseHint(std::string_view hint) {
    BrowseRequest request;
    // Only a leading 'D' asks for a directory; any other hint, an empty one included, asks for a
    // file.
    request.directory = !hint.empty() && hint.front() == 'D';
    const size_t comma = hint.find(',');
    // A hint without a comma gives an empty filter.
    request.filter = comma == std::string_view::npos ? std::string() : std::string(hint.substr(comma + 1));
    return request;
}
