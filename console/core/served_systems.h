// Whether the systems a configuration chose are served here: a job of a
// system no module serves could only fail once it has started.
#pragma once

#include "configuration.h"
#include "logon_panel.h"

#include <string>

// Why the enabled pages cannot run: each tag no system table holds, named
// with its page and the tags near it, and each chosen system that moduleOf
// knows no module for, named with its page, side and number; empty when
// every one is served.
std::string UnservedSystemsProblem(const Configuration& configuration, const SystemModuleCall& moduleOf);
