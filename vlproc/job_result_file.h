// The job result file "job<row>.dat" that the console's migration report reads
// line by line, taking each number from a fixed character position.
#pragma once

#include <array>
#include <string>
#include <vector>

struct JobResultFolder {
    std::string name;
    int migrated = 0;
    int skippedByDate = 0;
    int skippedAsDuplicates = 0;
};

struct JobResultSummary {
    std::string startTime, endTime;     // local time texts
    std::string sourceDatabase, targetDatabase;
    std::vector<JobResultFolder> folders;
    std::vector<std::string> itemStores;  // the stores of migrated items that passed items over
    std::array<int, 4> migrated{};      // mail, address book, calendar, tasks
    int errors = 0, warnings = 0;
    int attachments = 0;
    int skipped = 0;
    int folderCount = 0;
    int runSeconds = 0;
    double rateMbPerHour = 0;
    long long dataKilobytes = 0;
    int flags = 0;                      // 1 errors occurred, 2 warnings occurred
};

// The time text the file uses: "MM/DD/YYYY HH:MM:SS" of the local time.
std::string JobTimeText(long long unixSeconds);

// Writes the file to a temporary name and renames it, so the console never
// reads half a file. False when it cannot be written.
bool WriteJobResultFile(const std::string& path, const JobResultSummary& summary);
