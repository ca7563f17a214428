#include "directory_domain.h"

namespace {

// The next line without its CR LF or LF; false at the end of the file.
bool ReadLine(FILE* in, std::string& line) {
    line.clear();
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(in)) line += static_cast<char>(c);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// "a.b" with prefix "DC=" and glue ',' gives "DC=a,DC=b".
std::string Parts(const std::string& dotted, const char* prefix) {
    std::string out = prefix;
    for (char c : dotted) {
        if (c == '.') (out += ',') += prefix;
        else out += c;
    }
    return out;
}

}  // namespace

DirectoryDomain ReadDirectoryDomain(FILE* in) {
    DirectoryDomain domain;
    std::string line;
    if (!ReadLine(in, line)) return domain;
    domain.dc = Parts(line, "DC=");
    if (!ReadLine(in, line)) return domain;
    domain.ou = Parts(line, "OU=");
    if (ReadLine(in, line)) domain.oldOrganisation = Parts(line, "");
    return domain;
}
