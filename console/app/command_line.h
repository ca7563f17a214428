// The console's own command line: which configuration to open, and the walk
// over the arguments that sets directories, settings and the switch strings.
#pragma once

#include "console_state.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

// The configuration start-up opens: the stored last configuration (the text
// up to its first ';', when that file can be read), else "default_v12.vld";
// a relative path is taken in the work directory; then /F with a following
// argument naming an existing file wins. `usedDefault` tells that no stored
// configuration was found, so every option row starts off.
struct ConfigurationChoice {
    std::string path;
    bool usedDefault = false;
    // The /F file when it cannot be read (and so was not chosen).
    std::string unreadableFile;
};
ConfigurationChoice ChooseConfiguration(std::span<const std::string> args,
                                        const std::string& lastConfigValue,
                                        const std::string& workDirectory);

// The arguments as they may be shown or passed on: the password of a /LOGON
// value is removed ("user:domain:").
std::vector<std::string> ArgumentsWithoutSecrets(std::span<const std::string> args);

// Walks the arguments in order, after the configuration and the option rows
// have set their switches. `configurationPath` is the configuration opened,
// whose path is not an extra argument. `removeProductKey` runs for /UNINSTALL
// with whether the key lives under the machine root. The switch strings are
// built apart, from ArgumentsWithoutSecrets.
void WalkCommandLine(std::span<const std::string> args, const std::string& configurationPath,
                     ConsoleState& state,
                     const std::function<void(bool machineRoot)>& removeProductKey);

// Overwrites the values of the secret-carrying switches (of /LOGON only the
// password) in the process's own argument memory, so that the process list
// no longer shows them once start-up has copied the arguments.
void HideSecretArguments(int argc, char** argv);
