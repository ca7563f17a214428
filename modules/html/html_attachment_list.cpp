#include "html_attachment_list.h"

#include "durable_file.h"

#include <cerrno>
#include <cstdio>

void AttachmentList::Keep(const std::string& outputDir) {
    if (waiting_.empty()) return;
    const std::string list = outputDir + "tblAllFiles.csv";
    std::FILE* csv = std::fopen(list.c_str(), "a");
    if (!csv) {
        LogFileError("open", list, errno);
        waiting_.clear();
        return;
    }
    bool written = true;
    for (const std::string& line : waiting_)
        written = std::fwrite(line.data(), 1, line.size(), csv) == line.size() && written;
    if (std::fclose(csv) != 0 || !written) LogFileError("write", list, errno);
    waiting_.clear();
}
