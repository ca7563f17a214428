/*
 * Reads one domain per line, adding a leading '@' when it is missing, and stops at kMaxDomains.
 */
#include "mapi_domains.h"

#include "velcore.h"

#include <cstring>

std::vector<std::string> ReadDomainList(std::FILE* in) {
    std::vector<std::string> domains;
    char line[250];
    while (domains.size() < kMaxDomains && std::fgets(line, sizeof line, in)) {
        // The line is whole when fgets reached its newline or the end of the file; otherwise the
        // loop below reads and drops the rest of the line.
        bool whole = std::strchr(line, '\n') || std::feof(in);
        com_LineTerminate(line);
        if (*line) domains.push_back(line[0] == '@' ? std::string(line) : '@' + std::string(line));
        char rest[250];
        while (!whole && std::fgets(rest, sizeof rest, in)) whole = std::strchr(rest, '\n');
    }
    return domains;
}
