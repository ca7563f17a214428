// The selection rule of a view: the text item "$SelectRule" of its design
// note, "key=value" parts separated by ';':
//   forms=Memo|Reply   documents whose Form is one of these (any case)
//   has=Item           documents that have this item
//   lacks=Item         documents that do not have this item
//   excluded=L         documents whose ExcludeFromView list holds L are left out
//   deleted=1          the soft-deleted documents instead of the live ones
//   category=Item      categorized by the texts of this item
// A view without a rule shows every live document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace notes {

struct ViewRule {
    std::vector<std::string> forms;
    std::string has;
    std::string lacks;
    std::string excluded;
    bool deleted = false;
    std::string category;
};

ViewRule ParseViewRule(std::string_view text);

}  // namespace notes
