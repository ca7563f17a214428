// Logon of the module: the state the later entry points read, by the kind
// of source or target the console chose.
#pragma once

#include <string>

struct ExpressLogonArgs {
    std::string database;
    int checkValue = 0;
    bool reader = true;
    int adrType = 0;
    std::string tag;
};

// 0, 3 for a source or target path that cannot be used, 4 when the store
// API is missing.
int ExpressLogon(const ExpressLogonArgs& args);

// The store directory the registry's default identity names; empty when it
// names none.
std::string RegisteredStoreRoot();
