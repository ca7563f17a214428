// The matcher over tables of users: which target each source gets, checked
// against a plain scan of the targets in order.
#include "user_matcher.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Matches = std::vector<std::optional<size_t>>;
// Written into expected results where a source should get no target.
constexpr std::nullopt_t kNone = std::nullopt;

// The four comparisons target by target, case ignored for ASCII, empty
// texts equal to nothing.
Matches Scan(const std::vector<UserRecord>& sources, const std::vector<UserRecord>& targets) {
    // Compares byte by byte after ASCII lower-casing, so "Ab" equals "aB", but non-ASCII letters
    // of different case stay unequal.
    const auto same = [](std::string_view a, std::string_view b) {
        if (a.empty() || b.empty() || a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    Matches matches;
    for (const UserRecord& s : sources) {
        std::optional<size_t> found;
        // The loop stops at the first target that matches, which gives the first match in target
        // order.
        for (size_t t = 0; t < targets.size() && !found; ++t) {
            const std::string_view sl = LocalPart(s.address), tl = LocalPart(targets[t].address);
            // All four comparisons are tried on each target before moving on, so an earlier target
            // wins even when it matches only by a later comparison.
            if (same(sl, tl) || same(s.name, targets[t].name) || same(s.name, tl) || same(sl, targets[t].name))
                found = t;
        }
        matches.push_back(found);
    }
    return matches;
}

TEST(MatchUsers, EdgeCases) {
    struct Case {
        const char* name;
        std::vector<UserRecord> sources, targets;
        Matches expected;
    };
    // Each case is checked against both the matcher and the plain scan, so the scan's reading of
    // the rules is pinned to the expected results too.
    const std::vector<Case> cases = {
        {"local parts equal, case ignored", {{"Ann.Lee@old.example", "al", "Ann Lee"}},
         {{"x@new", "x", "X"}, {"ann.lee@NEW.example", "alee", "A. Lee"}}, {1}},
        {"names equal", {{"a@old", "a", "Bo Berg"}}, {{"b@new", "b", "bo berg"}}, {0}},
        {"source name equals target local part", {{"", "c", "cyd"}}, {{"CYD@new", "c2", "Cyd C"}}, {0}},
        {"source local part equals target name", {{"dee@old", "d", "Dee D"}}, {{"d.d@new", "d2", "DEE"}}, {0}},
        {"an address without '@' is its own local part", {{"eve", "e", ""}}, {{"Eve@new", "e2", ""}}, {0}},
        {"two empty addresses and names do not match", {{"", "f", ""}}, {{"", "g", ""}}, {kNone}},
        {"empty name against empty local part", {{"h@old", "h", ""}}, {{"@new", "h2", "Hal"}}, {kNone}},
        {"first match in target order wins", {{"ivy@old", "i", "Ivy"}},
         {{"q@new", "q", "IVY"}, {"ivy@new", "i2", "Other"}}, {0}},
        {"several sources may match one target",
         {{"jo@a", "j1", "Jo"}, {"jo@b", "j2", ""}, {"", "j3", "jo"}}, {{"jo@new", "jn", "Jo N"}}, {0, 0, 0}},
        {"no targets", {{"k@old", "k", "K"}}, {}, {kNone}},
        {"Unicode case", {{"", "m", "ÖZ ÜNAL"}}, {{"", "m2", "öz ünal"}}, {0}},
    };
    for (const Case& c : cases) {
        // Only the matcher folds non-ASCII case, so the Unicode case is checked against it alone.
        EXPECT_EQ(MatchUsers(c.sources, c.targets), c.expected) << c.name;
        // The plain scan folds ASCII letters only.
        if (c.name != std::string("Unicode case")) {
            EXPECT_EQ(Scan(c.sources, c.targets), c.expected) << c.name;
        }
    }
}

TEST(MatchUsers, AgreesWithATargetScanOnRandomLists) {
    // A fixed seed makes every run draw the same fifty pairs of lists.
    std::mt19937 random(7);
    const auto text = [&random] {
        // The pool is tiny and includes the empty text and case variants, so equal folded texts,
        // empty fields and several candidate targets are common; all of it is ASCII, where the
        // scan's folding agrees with the matcher's.
        static const char* const kParts[] = {"", "a", "B", "ab", "Ab", "c"};
        return std::string(kParts[random() % 6]);
    };
    for (int round = 0; round < 50; ++round) {
        std::vector<UserRecord> sources(20), targets(20);
        for (auto* list : {&sources, &targets})
            for (UserRecord& user : *list) {
                // Half the addresses lack an '@', so their whole text serves as the local part.
                user.address = text() + (random() % 2 ? "@" + text() : "");
                user.name = text();
            }
        // The round number is streamed into a failing assertion to identify the lists that
        // differed.
        ASSERT_EQ(MatchUsers(sources, targets), Scan(sources, targets)) << round;
    }
}

}  // namespace
