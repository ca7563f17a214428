// libical's recurrence test table (icalrecur_test.txt): per case its rule,
// its start and the instances libical expects.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct RuleCase {
    std::string comment;
    std::string rule;
    std::string start;  // the text after "DTSTART", ":" and the value for a floating start
    std::vector<std::string> instances;
    bool startsLate = false;  // the table asks for instances after a date
};

inline std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

inline std::vector<RuleCase> ReadCases(const std::filesystem::path& path) {
    std::vector<RuleCase> cases;
    std::ifstream in(path);
    RuleCase current;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) current.comment = line;
        else if (line.rfind("RRULE:", 0) == 0) current.rule = line.substr(6);
        else if (line.rfind("DTSTART", 0) == 0) current.start = line.substr(7);
        else if (line.rfind("START-AT", 0) == 0) current.startsLate = true;
        else if (line.rfind("INSTANCES:", 0) == 0) {
            current.instances = SplitOn(line.substr(10), ',');
            cases.push_back(current);
            current = RuleCase{};
        }
    }
    return cases;
}

// The NAME=VALUE parts of a rule; false when a part has no '='.
inline bool RuleParts(const std::string& rule, std::map<std::string, std::string>& parts) {
    for (const std::string& part : SplitOn(rule, ';')) {
        const size_t equals = part.find('=');
        if (equals == std::string::npos) return false;
        parts[part.substr(0, equals)] = part.substr(equals + 1);
    }
    return true;
}
