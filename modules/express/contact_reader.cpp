/*
 * Picks a contact reader from the source text. A path holding ".nk2" or ".dat" anywhere, in any
 * case, is read as a nickname cache. Anything else is read as a contact CSV file, which is first
 * downloaded into the run's work directory when the source is HTTP.
 */
#include "contact_reader.h"

#include "calendar_download.h"
#include "contact_csv_reader.h"
#include "nk2_reader.h"
#include "velcore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

bool IsNk2Source(const std::string& sourceText) {
    std::string lower = sourceText;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The match is on a substring, so "Contacts.DAT.csv" is also read as a nickname cache.
    return lower.find(".nk2") != std::string::npos || lower.find(".dat") != std::string::npos;
}

int ReadContacts(const std::string& sourceText, CalendarRun& run, ContactSwitches& switches,
                 const CalendarSwitches& download) {
    if (IsNk2Source(sourceText)) return ReadNk2Contacts(sourceText, run, switches);
    // DownloadSource replaces path with the downloaded copy's location.
    std::string path = sourceText;
    if (IsHttpSource(sourceText)) {
        CalendarDownloader downloader(download);
        // The downloaded copy holds the address book (or the server's error
        // page): it goes once read.
        const int answer = downloader.DownloadSource(sourceText, run.workDir, path) == 0
                               ? ReadContactCsv(path, run, switches)
                               : 1;
        std::remove(path.c_str());
        return answer;
    }
    return ReadContactCsv(path, run, switches);
}

int CountContacts(const std::string& sourceText) {
    // The count takes the same reader choice as ReadContacts.
    return IsNk2Source(sourceText) ? CountNk2Rows(sourceText) : CountCsvRecords(sourceText);
}
