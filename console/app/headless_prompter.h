// The answers of a console without windows: nothing is saved, overwritten or
// chosen without being asked for on the command line, no question is
// answered Yes, warnings go to the error stream and information to the
// output.
#pragma once

#include "console_prompter.h"

#include <cstdio>

class HeadlessPrompter : public ConsolePrompter {
public:
    Answer AskToSave(const std::string&) override { return Answer::kNo; }
    bool AskToOverwrite(const std::string&) override { return false; }
    void Warn(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const std::string&, const std::string&) override { return {}; }
    void Inform(const std::string& message) override { std::fprintf(stdout, "%s\n", message.c_str()); }
    bool Confirm(const std::string&) override { return false; }
    Answer AskYesNoCancel(const std::string&) override { return Answer::kCancel; }
    bool ConfirmOk(const std::string&) override { return false; }
    std::string ChooseFile(const std::string&, const std::string&) override { return {}; }
    std::string ChooseFileToWrite(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::string ChooseDirectory(const std::string&) override { return {}; }
};
