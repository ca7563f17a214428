#include "job_result_file.h"

#include <cstdio>
#include <ctime>

namespace {

// The console reads at most 499 characters of a line.
std::string Line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    if (text.size() > 499) text.resize(499);
    return text;
}

}  // namespace

std::string JobTimeText(long long unixSeconds) {
    const time_t t = static_cast<time_t>(unixSeconds);
    tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return text;
}

bool WriteJobResultFile(const std::string& path, const JobResultSummary& s) {
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "w");
    if (!f) return false;
    // Each prefix puts the number at the character the reader takes it from.
    std::fprintf(f, "%s\n", Line(s.startTime).c_str());
    std::fprintf(f, "%s\n", Line("Fromdb:" + s.sourceDatabase).c_str());
    std::fprintf(f, "%s\n", Line("Todb:" + s.targetDatabase).c_str());
    for (const JobResultFolder& folder : s.folders)
        std::fprintf(f, "%s\n",
                     Line("Folder: " + folder.name + "{{" + std::to_string(folder.migrated) + "," +
                          std::to_string(folder.skippedByDate) + "," +
                          std::to_string(folder.skippedAsDuplicates))
                         .c_str());
    // Any line may stand before "Object 0:": the console's end note reads
    // these to name the stores.
    for (const std::string& store : s.itemStores)
        std::fprintf(f, "%s\n", Line("Store of migrated items: " + store).c_str());
    for (int kind = 0; kind < 4; ++kind)
        std::fprintf(f, "Object %d: %d\n", kind, s.migrated[kind]);  // from character 10
    std::fprintf(f, "Errors: %d\n", s.errors);
    std::fprintf(f, "Warnings: %d\n", s.warnings);
    std::fprintf(f, "Atts: %d\n", s.attachments);      // from character 5
    std::fprintf(f, "Skipped: %d\n", s.skipped);       // from character 9
    std::fprintf(f, "Folders: %d\n", s.folderCount);   // from character 8
    std::fprintf(f, "%s\n", Line(s.endTime).c_str());
    std::fprintf(f, "Runtime: %d\n", s.runSeconds);    // from character 9
    std::fprintf(f, "Datarate: %.2f\n", s.rateMbPerHour);  // from character 10
    std::fprintf(f, "Flags: %d\n", s.flags);           // from character 7
    std::fprintf(f, "Data KB: %lld\n", s.dataKilobytes);  // from character 9
    const bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
