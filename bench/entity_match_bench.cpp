// Entity matching of USERS source users against USERS target users written
// into DIR: the two user lists read, matched and the pair list written, each
// step timed. About a third of the sources match by local part, a third by
// name, a third not at all. Run with 50000 and 12500 and compare (near four
// to one when linear).
#include "pair_list.h"
#include "program_usage.h"
#include "user_list.h"
#include "user_matcher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool WriteLists(const std::string& sourcePath, const std::string& targetPath, long users) {
    std::ofstream sources(sourcePath, std::ios::binary), targets(targetPath, std::ios::binary);
    for (long i = 0; i < users; ++i) {
        // Targets in the reverse order, so matches lie all over the list.
        const long t = users - 1 - i;
        sources << "User." << i << "@old.example.org;OLD\\user" << i << ";Person " << (i % 3 == 2 ? i + users : i)
                << '\n';
        targets << (t % 3 == 0 ? "user." : "u") << t << "@new.example.org;user" << t << "@new;person " << t
                << '\n';
    }
    sources.close();
    targets.close();
    return sources && targets;
}

}  // namespace

const char* const kUsage = "usage: entity_match_bench DIR USERS\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const long users = std::atol(argv[2]);
    if (!WriteLists(dir + "sources.txt", dir + "targets.txt", users)) {
        std::fprintf(stderr, "cannot write the lists in %s\n", dir.c_str());
        return 1;
    }
    auto start = Clock::now();
    std::vector<UserRecord> sources, targets;
    if (!ReadUserList(dir + "sources.txt", sources) || !ReadUserList(dir + "targets.txt", targets)) return 1;
    const double read = Since(start);

    start = Clock::now();
    const auto matches = MatchUsers(sources, targets);
    const double match = Since(start);

    start = Clock::now();
    const std::optional<size_t> matched = WritePairList(dir + "pairs.txt", sources, targets, matches);
    const double write = Since(start);
    if (!matched) return 1;
    std::printf("%zu x %zu users, %zu matches: read %.3f s, match %.3f s, pair list %.3f s\n", sources.size(),
                targets.size(), *matched, read, match, write);
    return 0;
}
