// The domain settings of the directory import layout, from "kxdomain.dat"
// beside the output file: line 1 the DNS domain (one "DC=" part per
// '.'-separated part), line 2 the organisational unit path (one "OU=" part
// each), line 3 the old Exchange organisation (its parts joined with ',').
// A missing line leaves the settings after it as they are.
#pragma once

#include <cstdio>
#include <string>

struct DirectoryDomain {
    std::string dc = "mydomain";
    std::string ou = "department";
    std::string oldOrganisation = "olddept";
};

inline constexpr char kDirectoryDomainFile[] = "kxdomain.dat";

// The settings of in over the defaults; only line ends are removed.
DirectoryDomain ReadDirectoryDomain(FILE* in);
