#include "startup.h"

#include "command_line.h"
#include "config_paths.h"
#include "configuration_file.h"
#include "help_pages.h"
#include "console_paths.h"
#include "registry_store.h"
#include "switch_strings.h"
#include "system_tables.h"
#include "text_util.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace {

using sys::RegistryRoot;
using sys::RegistryValue;

// Refuses a job account the console cannot start jobs under. Only root may
// start a process as another user; the password is never needed for that and
// is never passed on.
std::string CheckJobAccount(const JobAccount& account) {
    if (!account.given()) return {};
    if (geteuid() != 0)
        return "Starting jobs as another user (/LOGON) needs the console to run as root.";
    if (!getpwnam(account.user.c_str())) return "/LOGON names an unknown user: " + account.user;
    return {};
}

// Why a command-line run must not start with the configuration it was
// given: a /F file that cannot be read, or a configuration the reader had
// problems with. None when it may start. The windowed start goes on with
// what was read, as the windows show it.
std::vector<std::string> ConfigurationFaults(const ConfigurationChoice& choice,
                                             const ConfigurationReading& reading,
                                             const Configuration& configuration, const std::string& path) {
    if (!choice.unreadableFile.empty()) return {CannotOpenConfigurationMessage(choice.unreadableFile)};
    // A stored or default configuration that is gone is the usual first
    // start of the windows; a run from the command line would start jobs
    // that can only fail for want of anything to migrate.
    if (reading.result == ConfigurationReading::kCannotOpen)
        return {"Nothing to migrate: there is no configuration file " + path +
                "; name one with /F FILE"};
    if (!reading.problems.empty()) return reading.problems;
    if (std::none_of(configuration.enable.begin(), configuration.enable.end(), [](bool on) { return on; }))
        return {"Nothing to migrate: the configuration " + path +
                " enables no data type (mail, address book, calendar or tasks)"};
    return {};
}

}  // namespace

std::string ProductKey() {
    return "SOFTWARE\\Velmora Corp.\\" + std::string(kConsoleCaption);
}

void WriteErrorReportingValues(bool consoleRunning) {
    struct Value {
        RegistryRoot root;
        const char* key;
        const char* name;
        uint32_t running;
    };
    static const Value kValues[] = {
        {RegistryRoot::LocalMachine, "SYSTEM\\ControlSet001\\Control\\Windows", "ErrorMode", 2},
        {RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\Windows Error Reporting",
         "DontShowUI", 1},
        {RegistryRoot::CurrentUser, "Software\\Microsoft\\Windows\\Windows Error Reporting",
         "Disabled", 1},
    };
    for (const Value& v : kValues) {
        RegistryValue value;
        value.kind = RegistryValue::Kind::Dword;
        value.number = consoleRunning ? v.running : 0;
        sys::RegistryWrite(v.root, v.key, v.name, value);  // failures are ignored
    }
}

void RemoveProductKey(const VelcoreApi& velcore, bool machineRoot) {
    const std::string key = "DELETE_KEY_" + ProductKey();
    velcore.SetRegValue(machineRoot ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), "", "");
}

bool LoadOptionCatalogue(Console& console, const std::string& programDirectory,
                         std::span<const std::string> args,
                         const std::function<void(const std::string&)>& tell) {
    const std::string catalogue = programDirectory + "vlod.dat";
    const CatalogueLoad load = console.options.Load(catalogue);
    if (!load.opened && !(args.size() && velcore::EqualsNoCase(args[0], "/uninstall")))
        tell(CatalogueOpenFailedMessage(catalogue));
    if (load.problem.empty()) return true;
    tell(CatalogueDamagedMessage(catalogue, load.problem));
    return false;
}

std::string StartUp(std::span<const std::string> args, const std::string& programDirectory,
                    const VelcoreApi& velcore, Console& console, ConfigurationPrompter& prompter) {
    ConsoleState& state = console.state;
    WriteErrorReportingValues(true);
    state.programDirectory = programDirectory;
    state.helpDirectory = programDirectory + kHelpDirectoryName;

    if (const std::string appData = CommonAppDataDirectory(); !appData.empty()) {
        state.workDirectory = appData + "Velmora/";
        sys::MakePrivateDirs(state.workDirectory);  // a failure is found later
    }
    state.tempDirectory = PrivateTempDirectory();

    char stored[1024] = "";
    const std::string key = ProductKey();
    if (!velcore.GetRegValue(HKEY_CURRENT_USER, key.c_str(), std::string(kLastConfigValue).c_str(),
                             stored, sizeof stored))
        stored[0] = 0;
    const ConfigurationChoice choice = ChooseConfiguration(args, stored, state.workDirectory);
    if (choice.usedDefault) console.options.ClearAll();

    ConfigurationTarget target{console.configuration, console.options, state.settings,
                               [](size_t page, std::string_view code) {
                                   return FindSystemRow(static_cast<int>(page), code) != 0;
                               },
                               [module = velcore.SystemModule](int system) {
                                   return module ? module(system) : nullptr;
                               }};
    console.session = std::make_unique<ConfigurationSession>(target, prompter, state.workDirectory);
    console.session->SetPath(choice.path);
    const ConfigurationReading reading = console.session->Read();

    ApplyStartOptions(console.options, state.settings);
    WalkCommandLine(args, console.session->path(), state,
                    [&](bool machineRoot) { RemoveProductKey(velcore, machineRoot); });
    console.session->SetExtraArguments(state.extraArguments);
    // /S may name a directory not made yet; the master log must land there,
    // not on the error stream.
    sys::MakePrivateDirs(state.workDirectory);  // a failure is found later
    if (std::string refused = CheckJobAccount(state.account); !refused.empty()) return refused;

    const std::vector<std::string> shown = ArgumentsWithoutSecrets(args);
    const SwitchString start = BuildStartString(console.options, shown, state.settings.lap);
    const SwitchString prefix = BuildCommandLinePrefix(shown);
    if (!start.ok()) return start.refused;
    if (!prefix.ok()) return prefix.refused;
    state.startSwitches = start.text;
    state.commandLinePrefix = prefix.text;
    velcore.Initialize(state.workDirectory.c_str(), state.tempDirectory.c_str(),
                       state.startSwitches.c_str(), state.programDirectory.c_str());

    VelcoreMasterLog log(velcore);
    for (const std::string& warning : reading.warnings) {
        LogMasterLine(log, "VL Warning: %s", warning.c_str());
        prompter.Warn(warning);
    }
    if (state.commandLineRun) {
        std::string refused;
        for (const std::string& fault :
             ConfigurationFaults(choice, reading, console.configuration, console.session->path())) {
            LogMasterLine(log, "VL Error: %s", fault.c_str());
            refused += (refused.empty() ? "" : "\n") + fault;
        }
        if (!refused.empty()) return refused;
    } else if (!choice.unreadableFile.empty()) {
        // The windows open another configuration in its place: the user is
        // told, or they would take it for the file they named.
        const std::string fault = CannotOpenConfigurationMessage(choice.unreadableFile) + "; opening " +
                                  console.session->path() + " instead.";
        LogMasterLine(log, "VL Error: %s", fault.c_str());
        prompter.Warn(fault);
    } else if (reading.result != ConfigurationReading::kCannotOpen) {
        // The windows go on with what was read, and say what was left out;
        // a stored or default configuration that is gone is the usual first
        // start.
        for (const std::string& problem : reading.problems) {
            LogMasterLine(log, "VL Error: %s", problem.c_str());
            prompter.Warn(problem);
        }
    }
    if (reading.result == ConfigurationReading::kCannotOpen)
        LogMasterLine(log, "No migration data file %s: starting with an empty configuration",
                      console.session->path().c_str());
    else
        LogMasterLine(log, "Loaded migration data file %s", console.session->path().c_str());
    if (console.session->convertedDelimiter())
        LogMasterLine(log, "Converted migration data to new delimiter");
    return {};
}

bool ExitConsole(Console& console, const VelcoreApi& velcore, int activePage) {
    if (!console.session->ConfirmExit()) return false;
    WriteErrorReportingValues(false);
    const std::string value = console.session->path() + ";" + std::to_string(activePage);
    velcore.SetRegValue(console.state.settings.productKeyMachine ? HKEY_LOCAL_MACHINE
                                                                 : HKEY_CURRENT_USER,
                        ProductKey().c_str(), std::string(kLastConfigValue).c_str(), value.c_str());
    return true;
}
