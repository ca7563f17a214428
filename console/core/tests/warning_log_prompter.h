// A prompter that notes the warnings it is shown and answers every question
// and dialog as cancelled: for the fuzz targets and benchmarks, where no
// prompt is scripted.
#pragma once

#include "console_prompter.h"

#include <string>
#include <vector>

class WarningLogPrompter : public ConsolePrompter {
public:
    std::vector<std::string> warnings;

    void Warn(const std::string& message) override { warnings.push_back(message); }
    void Inform(const std::string&) override {}
    Answer AskToSave(const std::string&) override { return Answer::kCancel; }
    bool AskToOverwrite(const std::string&) override { return false; }
    bool Confirm(const std::string&) override { return false; }
    Answer AskYesNoCancel(const std::string&) override { return Answer::kCancel; }
    bool ConfirmOk(const std::string&) override { return false; }
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const std::string&, const std::string&) override { return {}; }
    std::string ChooseFile(const std::string&, const std::string&) override { return {}; }
    std::string ChooseFileToWrite(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::string ChooseDirectory(const std::string&) override { return {}; }
};
