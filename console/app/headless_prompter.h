// The answers of a console without windows: nothing is saved, overwritten or
// chosen without being asked for on the command line, and warnings go to
// the error stream.
#pragma once

#include "configuration_session.h"

#include <cstdio>

class HeadlessPrompter : public ConfigurationPrompter {
public:
    Answer AskToSave(const std::string&) override { return Answer::kNo; }
    bool AskToOverwrite(const std::string&) override { return false; }
    void Warn(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const std::string&, const std::string&) override { return {}; }
};
