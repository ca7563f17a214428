/*
 * Measures how far a typed name is from a meant one, for IsNearName's two-edit test.
 */
#include "near_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

size_t EditDistanceNoCase(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                              std::toupper(static_cast<unsigned char>(b[j - 1]));
            // Keeps one rolling row of edit costs: "lotus" against "LOTSU" costs 2, for two
            // changed letters.
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}
