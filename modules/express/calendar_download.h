// Calendar, task and contact sources on HTTP servers: the source text
// "URL|user|password", the download of a whole source and the download of
// one file of a CalDAV collection.
#pragma once

#include "calendar_run.h"

#include "http/http_trace.h"

#include <curl/curl.h>

#include <string>
#include <string_view>

struct HttpSource {
    std::string url;  // blanks sent as %20
    std::string user;
    std::string password;
};

// Whether a source text names an HTTP source ("http" at its start, any case).
bool IsHttpSource(std::string_view text);
// The source text split at '|' into URL, user and password; without them, a
// user and password in the URL ("http://ann:pw@host/") are taken out of it
// into the fields.
HttpSource SplitHttpSource(std::string_view text);
// The source text as it may be logged: a password after the second '|', and
// one in the URL's user part, show as "*****".
std::string MaskedSourceText(std::string_view text);

inline constexpr char kDownloadFileName[] = "temp.vcs";

class CalendarDownloader {
public:
    explicit CalendarDownloader(const CalendarSwitches& switches);
    ~CalendarDownloader();
    CalendarDownloader(const CalendarDownloader&) = delete;
    CalendarDownloader& operator=(const CalendarDownloader&) = delete;

    // The whole source into the work directory's download file, whose path
    // goes to outPath. 0, or LOGON_BAD_DATABASE when the transfer or the file
    // failed.
    int DownloadSource(std::string_view sourceText, const std::string& workDir,
                       std::string& outPath);
    // One file of a CalDAV collection: the source's URL + "/" + name (a bare,
    // percent-encoded name) into outPath. 0, 1 when the file failed, 2 when
    // the transfer failed.
    int DownloadFile(std::string_view sourceText, const std::string& name,
                     const std::string& outPath);

private:
    // 0, 1 (file) or 2 (transfer), with why it failed in words.
    int Transfer(const HttpSource& source, const std::string& url, const std::string& outPath, std::string& why);

    const CalendarSwitches& switches_;
    CURL* handle_ = nullptr;
    http::TraceSink trace_;
};
