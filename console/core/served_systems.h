// Whether the systems a configuration chose are served here: a job of a
// system no module serves could only fail once it has started.
#pragma once

#include "configuration.h"
#include "logon_panel.h"

#include <string>
#include <string_view>

// Why the enabled pages cannot run: each chosen system that moduleOf knows
// no module for, named with its page, side and number; empty when every
// one is served.
std::string UnservedSystemsProblem(const Configuration& configuration, const SystemModuleCall& moduleOf);

// A configuration's tag that the page's system table does not hold: the
// pages that offer it when it is a system's, else the tags near it that the
// user may have meant (of those moduleOf, when given, knows a module for).
std::string UnknownSystemTagProblem(int page, std::string_view code, const SystemModuleCall& moduleOf = {});
