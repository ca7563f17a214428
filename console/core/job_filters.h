// The item filters of a job, read from its switch string (option rows, the
// free-text row and the console's arguments alike): date ranges, search
// texts, subjects to skip and the attachment limit. velmain --help
// describes them; the job process hands them to velcore, and the console
// checks them before any job starts.
#pragma once

#include "mdat.h"
#include "option_table.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct JobFilters {
    struct Range {
        FILETIME from{}, to{};  // a null end leaves that side open
    };
    Range mail, calendar, tasks;
    std::array<std::string, 3> search;  // subject, sender, recipient texts to select by
    std::vector<std::string> skipSubjects;
    int maxAttachKb = 0;                // 0: no limit
    bool subjectLines = false;          // /LSUB stands in the switches
};

// Reads the filters from the caret-ended tokens of switches, where a
// switch's value is the next token unless options knows that token as a
// switch; a later token wins. Answers why a value cannot be used, or empty.
std::string ReadJobFilters(std::string_view switches, const OptionTable& options, JobFilters& out);

// The console's check before a run: the filters of the enabled rows and of
// the extra-arguments text (each argument after '^'), leaving out values
// that hold batch variables (each job has its own). Answers why a value
// cannot be used, or empty.
std::string CheckJobFilters(const OptionTable& options, std::string_view extraArguments);
