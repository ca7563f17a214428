// The configuration the console's end-to-end runs share: the test system's
// mail from folders of .eml files into HTML archives, one batch row per user.
#pragma once

#include "configuration.h"
#include "configuration_file.h"
#include "option_table.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace console_e2e {

namespace fs = std::filesystem;

// The folder root/data/<user>/Inbox with two short messages, and the
// archive directory root/archive/<user>.
inline void AddMailFolder(const fs::path& root, const std::string& user) {
    const fs::path inbox = root / "data" / user / "Inbox";
    fs::create_directories(inbox);
    fs::create_directories(root / "archive" / user);
    for (int n = 1; n <= 2; ++n)
        std::ofstream(inbox / ("m" + std::to_string(n) + ".eml"), std::ios::binary)
            << "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Note " << n
            << "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nText.\r\n";
}

// root/batch.vld: a batch configuration of `users` rows. Row n's $VAR1 names
// its mail folder "user <n> & co" (texts the reports must escape); row 2 has
// no mail folder, so its logon is refused; row 3's $VAR2 makes the test
// system fall silent. With no rows, a single migration of "single". The
// option table comes from programDir's vlod.dat. `userId` fills the source's
// user field (one administrator's for every row).
inline std::string WriteBatchConfiguration(const fs::path& root, int users, const std::string& programDir,
                                           const std::string& userId = "") {
    Configuration configuration;
    configuration.enable[0] = true;
    configuration.pages[0].code = "DUMMY";
    configuration.pages[0].userId = userId;
    configuration.pages[0].database = (root / "data").string() + "/$VAR1";
    configuration.pages[1].code = "HTML";
    configuration.pages[1].database = (root / "archive").string() + "/$VAR1";
    for (int i = 1; i <= users; ++i) {
        BatchRow row;
        row.vars[0] = "user <" + std::to_string(i) + "> & co";
        row.vars[1] = i == 3 ? "1" : "0";
        configuration.batch.push_back(row);
        if (i != 2) AddMailFolder(root, row.vars[0]);
    }
    if (users == 0) {
        configuration.pages[0].database = (root / "data/single").string();
        configuration.pages[1].database = (root / "archive/single").string();
        AddMailFolder(root, "single");
    }
    OptionTable options;
    options.Load(programDir + "vlod.dat");
    if (const OptionRow* freeText = options.FreeTextRow())
        options.SetOption(options.IndexOf(*freeText), true, "/DUMMYSTALL $VAR2");
    const std::string path = (root / "batch.vld").string();
    std::ofstream out(path, std::ios::binary);
    WriteConfigurationText(out, configuration, options, "");
    return path;
}

}  // namespace console_e2e
