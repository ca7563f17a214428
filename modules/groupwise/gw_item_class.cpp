/*
 * Sorts an item's class string into known, unknown or damaged. The prefix is compared without
 * case, every byte must be printable ASCII, and the kind is the text between the prefix and the
 * next dot.
 */
#include "gw_item_class.h"

#include "text_util.h"

namespace {

constexpr std::string_view kClassPrefix = "GW.MESSAGE.";

// The kinds after the prefix that GroupWise items have.
constexpr std::string_view kKnownKinds[] = {"MAIL", "APPOINTMENT", "TASK", "NOTE", "PHONE", "DOCUMENTREFERENCE"};

bool PrintableAscii(std::string_view text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Whether word is "MAIL" with one letter changed, in any case.
bool OneLetterFromMail(std::string_view word) {
    constexpr std::string_view mail = "MAIL";
    if (word.size() != mail.size()) return false;
    int differing = 0;
    // Letters are compared one at a time without case. "MAIK" differs in one place and is damaged;
    // "MAIL" (zero differences) and "MEMO" (three) are not.
    for (size_t i = 0; i < mail.size(); ++i) differing += !velcore::EqualsNoCase(word.substr(i, 1), mail.substr(i, 1));
    return differing == 1;
}

}  // namespace

GwItemClass ClassifyGwItemClass(std::string_view className) {
    // substr stops at the string's end, so a class shorter than the prefix compares unequal and is
    // damaged.
    if (!velcore::EqualsNoCase(className.substr(0, kClassPrefix.size()), kClassPrefix) || !PrintableAscii(className))
        return GwItemClass::Damaged;
    const std::string_view rest = className.substr(kClassPrefix.size());
    // Without a further dot, the whole rest is the kind: "GW.MESSAGE.MAIL" gives "MAIL".
    const std::string_view kind = rest.substr(0, rest.find('.'));
    for (const std::string_view known : kKnownKinds)
        if (velcore::EqualsNoCase(kind, known)) return GwItemClass::Known;
    return OneLetterFromMail(kind) ? GwItemClass::Damaged : GwItemClass::Unknown;
}
