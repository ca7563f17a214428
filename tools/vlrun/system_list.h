// The systems a job may name, for vlrun's usage text: each system number and
// tag a module here serves, with the data types it reads and writes.
#pragma once

#include <cstdio>

void PrintServedSystems(std::FILE* to);
