// Every message box and file dialog of the console, beyond the configuration
// life cycle's: the forms answer with windows, a console without windows and
// the tests with their own answers.
#pragma once

#include "configuration_session.h"

#include <string>

class ConsolePrompter : public ConfigurationPrompter {
public:
    // The information box of a success.
    virtual void Inform(const std::string& message) = 0;
    // A box without an icon, titled `caption`, or the console's caption when
    // that is empty. A prompter without such a box shows it as a warning.
    virtual void Notify(const std::string& message, const std::string& caption) {
        (void)caption;
        Warn(message);
    }
    // The question box with Yes and No.
    virtual bool Confirm(const std::string& question) = 0;
    // The question box with Yes, No and Cancel.
    virtual Answer AskYesNoCancel(const std::string& question) = 0;
    // The question box with OK and Cancel: true for OK.
    virtual bool ConfirmOk(const std::string& question) = 0;
    // A file to open, offered with a filter "Name (*.x)|*.x|..."; empty when
    // the dialog was cancelled.
    virtual std::string ChooseFile(const std::string& directory, const std::string& filter) = 0;
    // A file to write, offered as name in directory with a filter as above;
    // the dialog itself asks before an existing file is replaced. Empty when
    // the dialog was cancelled.
    virtual std::string ChooseFileToWrite(const std::string& directory, const std::string& name,
                                          const std::string& filter) = 0;
    // A directory; empty when the dialog was cancelled.
    virtual std::string ChooseDirectory(const std::string& directory) = 0;
};

// The filter of the configuration's open and save dialogs.
inline constexpr const char* kConfigurationFilter =
    "Velmora Migration Data (*.vld)|*.vld|All Files (*.*)|*.*";
