// The mail rules of the session database as the rules file the target side
// reads ("mboxrules.dat" in the work directory).
#pragma once

#include <string>

void ExportMailRules(const char* WorkDir);

// One ActionList or ConditionList entry in the target's rule words.
std::string ConvertRuleAction(const std::string& Text);
std::string ConvertRuleCondition(const std::string& Text);
// Without a leading "and " or "or ", trimmed.
std::string StripConnective(const std::string& Text);
