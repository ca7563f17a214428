// Start-up and exit of the console: directories, the configuration to open,
// the command line, velcore's initialisation; and the exit that puts back
// what start-up changed.
#pragma once

#include "configuration_session.h"
#include "console_state.h"
#include "master_log.h"
#include "option_table.h"
#include "velcore_binding.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

inline constexpr std::string_view kLastConfigValue = "LastConfigFile_v12";

// "SOFTWARE\Velmora Corp.\Velmora Migrator 12".
std::string ProductKey();

// Everything the console keeps for its life.
struct Console {
    ConsoleState state;
    Configuration configuration;
    OptionTable options;  // loaded from the catalogue before start-up
    std::unique_ptr<ConfigurationSession> session;
};

// Master-log lines through velcore.
class VelcoreMasterLog : public MasterLog {
public:
    explicit VelcoreMasterLog(const VelcoreApi& velcore) : velcore_(velcore) {}
    void Line(const std::string& text) override { velcore_.Logit("%s", text.c_str()); }

private:
    const VelcoreApi& velcore_;
};

// The platform's error-reporting switches: this platform has none, so they
// are only recorded in the registry store, off while the console runs.
void WriteErrorReportingValues(bool consoleRunning);

// Loads the option catalogue "vlod.dat" of the program directory into the
// console's option table, before start-up reads the configuration. Its
// problems go to `tell`; false when the console must not start: rows of a
// damaged catalogue are missing, so configured options would silently fall
// away. A missing catalogue is not told when the first argument is
// "/uninstall".
bool LoadOptionCatalogue(Console& console, const std::string& programDirectory,
                         std::span<const std::string> args,
                         const std::function<void(const std::string&)>& tell);

// Runs start-up. `programDirectory` ends in '/'. Empty when the console may
// go on; otherwise the message why it must not. A command-line run whose
// configuration cannot be read stops after velcore is initialised, so the
// message is in the master log too; every other refusal comes before.
std::string StartUp(std::span<const std::string> args, const std::string& programDirectory,
                    const VelcoreApi& velcore, Console& console, ConfigurationPrompter& prompter);

// The exit: the save question, the error-reporting values put back and the
// configuration remembered with the active page. False when the user stays.
bool ExitConsole(Console& console, const VelcoreApi& velcore, int activePage);

// /UNINSTALL: removes the product key under one root.
void RemoveProductKey(const VelcoreApi& velcore, bool machineRoot);
