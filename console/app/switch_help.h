// The console's command-line switches, as `velmain --help` lists them.
#pragma once

#include <cstdio>

void PrintSwitchHelp(std::FILE* out);
