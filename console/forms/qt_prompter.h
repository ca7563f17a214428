// The console's message boxes and file dialogs as windows: application-modal,
// titled "Velmora Migrator 12" (the directory picker "Select Directory"), the
// warning icon for problems, the information icon for successes, the question
// icon with Yes and No.
#pragma once

#include "console_prompter.h"

class QWidget;

class QtPrompter : public ConsolePrompter {
public:
    explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}

    Answer AskToSave(const std::string& question) override;
    bool AskToOverwrite(const std::string& question) override;
    void Warn(const std::string& message) override;
    std::string ChooseFileToOpen(const std::string& directory) override;
    std::string ChooseFileToSave(const std::string& directory, const std::string& name) override;
    void Inform(const std::string& message) override;
    void Notify(const std::string& message, const std::string& caption) override;
    bool Confirm(const std::string& question) override;
    Answer AskYesNoCancel(const std::string& question) override;
    bool ConfirmOk(const std::string& question) override;
    std::string ChooseFile(const std::string& directory, const std::string& filter) override;
    std::string ChooseFileToWrite(const std::string& directory, const std::string& name,
                                  const std::string& filter) override;
    std::string ChooseDirectory(const std::string& directory) override;

private:
    QWidget* parent_;
};
