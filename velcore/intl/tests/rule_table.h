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
    std::string Comment;
    std::string Rule;
    std::string Start;  // the text after "DTSTART", ":" and the value for a floating start
    std::vector<std::string> Instances;
    bool StartsLate = false;  // the table asks for instances after a date
};

inline std::vector<std::string> SplitOn(const std::string& Text, char Separator) {
    std::vector<std::string> Parts;
    std::stringstream Stream(Text);
    for (std::string Part; std::getline(Stream, Part, Separator);)
        if (!Part.empty()) Parts.push_back(Part);
    return Parts;
}

inline std::vector<RuleCase> ReadCases(const std::filesystem::path& Path) {
    std::vector<RuleCase> Cases;
    std::ifstream In(Path);
    RuleCase Current;
    for (std::string Line; std::getline(In, Line);) {
        if (Line.rfind("#", 0) == 0) Current.Comment = Line;
        else if (Line.rfind("RRULE:", 0) == 0) Current.Rule = Line.substr(6);
        else if (Line.rfind("DTSTART", 0) == 0) Current.Start = Line.substr(7);
        else if (Line.rfind("START-AT", 0) == 0) Current.StartsLate = true;
        else if (Line.rfind("INSTANCES:", 0) == 0) {
            Current.Instances = SplitOn(Line.substr(10), ',');
            Cases.push_back(Current);
            Current = RuleCase{};
        }
    }
    return Cases;
}

// The NAME=VALUE parts of a rule; false when a part has no '='.
inline bool RuleParts(const std::string& Rule, std::map<std::string, std::string>& Parts) {
    for (const std::string& Part : SplitOn(Rule, ';')) {
        const size_t Equals = Part.find('=');
        if (Equals == std::string::npos) return false;
        Parts[Part.substr(0, Equals)] = Part.substr(Equals + 1);
    }
    return true;
}
