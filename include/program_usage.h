// Every program answers --help (or -h) as its first argument with its usage
// on standard output and exit status 0, before it reads anything else: the
// word is never taken for a file name or a count.
#pragma once

#include <cstdio>
#include <cstring>

inline bool AnswerHelp(int argc, char** argv, const char* usage) {
    if (argc < 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0)) return false;
    std::fputs(usage, stdout);
    return true;
}
