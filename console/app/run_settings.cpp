/*
 * MigrationRunSettingsOf copies the console's directories, switch settings, account and
 * configuration schedule into the settings a migration run takes. KeepRunSettings writes back only
 * the work and temporary directories and the concurrency, leaving the other state unchanged.
 */
#include "run_settings.h"

MigrationRunSettings MigrationRunSettingsOf(const Console& console) {
    const ConsoleState& s = console.state;
    MigrationRunSettings settings;
    RunSettings& run = settings.run;
    run.programDirectory = s.programDirectory;
    run.workDirectory = s.workDirectory;
    run.tempDirectory = s.tempDirectory;
    // Dereferences the session, so StartUp must have created it before this is called.
    run.configurationName = console.session->name();
    run.concurrency = s.settings.concurrency;
    run.stallLimit = s.settings.stallSeconds;
    run.instance = s.instance;
    run.noItemProgress = s.settings.noItemProgress;
    // Text logs are the inverse of the HTML job-log setting: turning HTML off turns text logs on.
    run.textLogs = !s.settings.htmlJobLogs;
    run.commandLineRun = s.commandLineRun;
    run.runBits = s.runBits;
    run.accountUser = s.account.user;
    run.accountDomain = s.account.domain;
    run.schedule = console.configuration.schedule;
    settings.logDirectory = s.settings.logDirectory;
    settings.xmlReport = s.settings.xmlReport;
    settings.xmlSkipped = s.xmlSkipped;
    settings.xmlDebug = s.xmlDebug;
    settings.account = s.account;
    return settings;
}

void KeepRunSettings(ConsoleState& state, const RunSettings& run) {
    state.workDirectory = run.workDirectory;
    state.tempDirectory = run.tempDirectory;
    state.settings.concurrency = run.concurrency;
}
