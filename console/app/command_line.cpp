#include "command_line.h"

#include "configuration.h"
#include "dir_paths.h"
#include "secret_switches.h"
#include "text_util.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool Readable(const std::string& path) {
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

// The value argument after position i, or empty.
std::string_view Following(std::span<const std::string> args, size_t i) {
    return i + 1 < args.size() ? std::string_view(args[i + 1]) : std::string_view{};
}

// /LOGON's value: user, domain and password split at the first two colons.
JobAccount SplitAccount(std::string_view value) {
    JobAccount account;
    const size_t first = value.find(':');
    account.user = value.substr(0, first);
    if (first == std::string_view::npos) return account;
    const size_t second = value.find(':', first + 1);
    account.domain = value.substr(first + 1, second - (first + 1));
    if (second != std::string_view::npos) account.password = value.substr(second + 1);
    return account;
}

// The switches of the first step of the walk; the first that matches acts.
// Each still goes on to the extra-arguments text.
void ApplyDirectoryAndAccountSwitch(std::string_view arg, std::string_view next,
                                    ConsoleState& state) {
    if (velcore::EqualsNoCase(arg, "/D")) state.tempDirectory = next;
    else if (velcore::EqualsNoCase(arg, "/S")) state.workDirectory = next;
    else if (velcore::EqualsNoCase(arg, "/SE")) state.workDirectory = state.programDirectory;
    else if (velcore::EqualsNoCase(arg, "/SCREENTEST")) state.genericLogonCaptions = true;
    else if (velcore::EqualsNoCase(arg, "/LOGON")) state.account = SplitAccount(next);
}

// The switches the console acts on and keeps out of the extra-arguments
// text. False for any other argument.
bool ApplyOwnSwitch(std::span<const std::string> args, size_t i, ConsoleState& state,
                    const std::function<void(bool)>& removeProductKey) {
    const std::string_view arg = args[i];
    if (velcore::EqualsNoCase(arg, "/BATCHDATA")) {
        state.batchDataFile = Following(args, i);
        return true;
    }
    if (velcore::EqualsNoCase(arg, "/UNINSTALL")) {
        removeProductKey(state.settings.productKeyMachine);
        state.endRequested = true;
        return true;
    }
    if (velcore::EqualsNoCase(arg, "/XMLDEBUG")) return state.xmlDebug = true;
    if (velcore::EqualsNoCase(arg, "/XMLSKIPPED")) return state.xmlSkipped = true;
    // These act and are still passed on to the jobs (a job writes its log as
    // /LTEXT says).
    if (velcore::EqualsNoCase(arg, "/NOINVENTORY") || velcore::EqualsNoCase(arg, "/DEBUG") ||
        velcore::EqualsNoCase(arg, "/LTEXT")) {
        ApplyConsoleSwitch(state.settings, arg, {}, SwitchSource::kCommandLine);
        return false;
    }
    return ApplyConsoleSwitch(state.settings, arg, Following(args, i), SwitchSource::kCommandLine);
}

}  // namespace

ConfigurationChoice ChooseConfiguration(std::span<const std::string> args,
                                        const std::string& lastConfigValue,
                                        const std::string& workDirectory) {
    ConfigurationChoice choice;
    choice.path = lastConfigValue.substr(0, lastConfigValue.find(';'));
    const std::string inWorkDirectory =
        choice.path.empty() || choice.path.front() == '/' ? choice.path : workDirectory + choice.path;
    if (!Readable(inWorkDirectory)) choice.path.clear();
    if (choice.path.empty()) {
        choice.path = kDefaultConfigurationName;
        choice.usedDefault = true;
    }
    if (choice.path.front() != '/') choice.path = workDirectory + choice.path;
    for (size_t i = 0; i < args.size(); ++i) {
        if (velcore::EqualsNoCase(args[i], "/F") && i + 1 < args.size()) {
            if (Readable(args[i + 1])) {
                choice.path = args[i + 1];
                choice.usedDefault = false;
            } else {
                choice.unreadableFile = args[i + 1];
            }
            break;
        }
    }
    return choice;
}

std::vector<std::string> ArgumentsWithoutSecrets(std::span<const std::string> args) {
    std::vector<std::string> shown(args.begin(), args.end());
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
        if (!velcore::EqualsNoCase(shown[i], "/LOGON")) continue;
        const JobAccount account = SplitAccount(shown[i + 1]);
        shown[i + 1] = account.user + ":" + account.domain + ":";
    }
    return shown;
}

void WalkCommandLine(std::span<const std::string> args, const std::string& configurationPath,
                     ConsoleState& state, const std::function<void(bool)>& removeProductKey) {
    const std::vector<std::string> shown = ArgumentsWithoutSecrets(args);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const std::string_view next = Following(args, i);
        ApplyDirectoryAndAccountSwitch(arg, next, state);
        if (velcore::EqualsNoCase(arg, "/INST") && i + 1 < args.size()) state.instance = std::atoi(args[i + 1].c_str());
        if (velcore::EqualsNoCase(arg, "/CMDL")) {
            state.commandLineRun = true;
            if (!next.empty() && next.front() != '/') state.runBits = std::atoi(args[i + 1].c_str());
        }
        if (ApplyOwnSwitch(args, i, state, removeProductKey)) continue;
        if (velcore::EqualsNoCase(arg, configurationPath)) continue;
        state.extraArguments += '^';
        state.extraArguments += shown[i];
    }
    state.tempDirectory = sys::WithTrailingSlash(state.tempDirectory);
    state.workDirectory = sys::WithTrailingSlash(state.workDirectory);
}

void HideSecretArguments(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (!velcore::IsSecretSwitch(argv[i])) continue;
        char* secret = argv[i + 1];
        // The job account's user and domain may still be seen.
        if (velcore::EqualsNoCase(argv[i], "/LOGON")) {
            char* first = std::strchr(secret, ':');
            char* second = first ? std::strchr(first + 1, ':') : nullptr;
            secret = second ? second + 1 : secret + std::strlen(secret);
        }
        std::memset(secret, '*', std::strlen(secret));
    }
}
