#include "contact_output.h"

#include "velcore.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace {

constexpr size_t kNotesBuffer = 18432;

DirectoryDomain DomainBeside(const std::string& outputPath) {
    const std::string path = (std::filesystem::path(outputPath).parent_path() / kDirectoryDomainFile).string();
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    return in ? ReadDirectoryDomain(in.get()) : DirectoryDomain{};
}

}  // namespace

int ContactOutputFile::Open(const std::string& path, const ContactOutputSwitches& switches) {
    Close();
    path_ = path;
    switches_ = switches;
    file_.reset(std::fopen(path.c_str(), "ab"));
    if (!file_) {
        com_Log("VL Error: Unable to open output file %s", path.c_str());
        return 1;
    }
    // Unbuffered: a refused line leaves nothing behind in a buffer that a
    // later line would carry to the file.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    bool written = true;
    switch (switches.layout) {
        case ContactLayout::DirectoryImport:
            domain_ = DomainBeside(path);
            written = Put(DirectoryImportHeader());
            break;
        case ContactLayout::NameList: break;
        case ContactLayout::ContactCsv: written = Put(ContactCsvHeader(switches.csvColumns)); break;
    }
    if (!written) {
        file_.reset();
        return 1;
    }
    return 0;
}

int ContactOutputFile::Write(mdat& record, const std::string& workDir) {
    if (!file_) return WRITE_ITEM_FAILED;
    if (record.entry_type != ENTRY_PERSON) return WRITE_OK;
    std::string line;
    switch (switches_.layout) {
        case ContactLayout::DirectoryImport: line = DirectoryImportLine(record, domain_); break;
        case ContactLayout::NameList: line = NameListLine(record, switches_.addressFirst); break;
        case ContactLayout::ContactCsv: {
            std::vector<char> notes(kNotesBuffer, '\0');
            com_ReadNotes(&record, notes.data(), notes.size(), workDir.c_str());
            line = ContactCsvLine(record, notes.data(), switches_.csvColumns);
            break;
        }
    }
    return Put(line) ? WRITE_OK : WRITE_ITEM_FAILED;
}

int ContactOutputFile::Close() {
    if (!file_) return 0;
    if (std::fclose(file_.release()) != 0) {
        com_Log("VL Error: cannot close the output file %s, error %d", path_.c_str(), errno);
        return 1;
    }
    return 0;
}

// Each line is flushed at once, so that a line the disk refused fails its
// own item; what part of it reached the file is cut off again, so the next
// line starts on a line of its own. A file that cannot be cut is closed.
bool ContactOutputFile::Put(const std::string& text) {
    const off_t before = ftello(file_.get());
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) == text.size() && std::fflush(file_.get()) == 0)
        return true;
    com_Log("VL Error: cannot write to the output file %s, error %d", path_.c_str(), errno);
    std::clearerr(file_.get());
    if (before < 0 || ftruncate(fileno(file_.get()), before) != 0) {
        com_Log("VL Error: cannot cut the unfinished line off %s; nothing more is written to it", path_.c_str());
        std::fclose(file_.release());
    }
    return false;
}
