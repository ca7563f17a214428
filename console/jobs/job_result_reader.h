// Reading a job's result file "job<row>.dat" as the migration report takes
// it: fixed lines, each number from a fixed character position.
#pragma once

#include <string>
#include <vector>

struct JobResultFolderRow {
    std::string name;
    int migrated = 0, skippedByDate = 0, skippedAsDuplicates = 0;
};

struct JobResult {
    std::string started, ended;  // cut before their last colon
    std::string from, to;        // left as they were unless the file names them
    bool folderSection = false;  // a "Folder:" line holds a '{'
    std::vector<JobResultFolderRow> folders;
    std::vector<std::string> itemStores;  // "Store of migrated items: " lines: stores that passed items over
    int mail = 0, addressBook = 0, calendar = 0, tasks = 0;
    int attachments = 0, skipped = 0, folderCount = 0, runSeconds = 0, flags = 0;
    std::string rate, amount;    // texts, as the job wrote them
};

// False when the file cannot be opened or is empty; `result` is then as it
// came in.
bool ReadJobResult(const std::string& path, JobResult& result);
