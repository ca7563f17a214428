// What the store API passes over in a hand-edited store: folders without
// sound metadata or outside the tree, message files without a flags line,
// foreign files and stray temporaries. The dump tool reports these.
#pragma once

#include <string>
#include <vector>

namespace oeapi {

// One line per finding, each naming the path below the store root; empty for
// a sound store. A root that cannot be listed gives one line saying so.
std::vector<std::string> CheckStore(const std::string& root);

}  // namespace oeapi
