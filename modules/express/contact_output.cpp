#include "contact_output.h"

#include "reader_text.h"
#include "velcore.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace {

DirectoryDomain DomainBeside(const std::string& outputPath) {
    const std::string path = (std::filesystem::path(outputPath).parent_path() / kDirectoryDomainFile).string();
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    return in ? ReadDirectoryDomain(in.get()) : DirectoryDomain{};
}

}  // namespace

std::string ContactOutputHeader(const ContactOutputSwitches& switches) {
    switch (switches.layout) {
        case ContactLayout::DirectoryImport: return DirectoryImportHeader();
        case ContactLayout::NameList: return {};
        case ContactLayout::ContactCsv: return ContactCsvHeader(switches.csvColumns);
    }
    return {};
}

std::vector<std::string> ContactOutputOtherHeads(const ContactOutputSwitches& switches) {
    if (switches.layout != ContactLayout::NameList) return {};
    // The first two columns of a header: one column's name may begin a name
    // list line too.
    const auto twoColumns = [](const std::string& header) {
        return header.substr(0, header.find(',', header.find(',') + 1));
    };
    return {twoColumns(ContactCsvHeader({})), twoColumns(DirectoryImportHeader()), ":::TAGMAP:::", "BEGIN:VCALENDAR"};
}

int ContactOutputFile::Open(const std::string& path, const ContactOutputSwitches& switches, HeaderMode header) {
    switches_ = switches;
    if (switches.layout == ContactLayout::DirectoryImport) domain_ = DomainBeside(path);
    return file_.OpenBlock(path, ContactOutputHeader(switches), header) ? 0 : 1;
}

int ContactOutputFile::Write(mdat& record, const std::string& workDir) {
    if (!file_.IsOpen()) return WRITE_ITEM_FAILED;
    if (record.entry_type != ENTRY_PERSON) {
        // No layout has a place for a list's members: the list is passed
        // over on purpose, the same on every run, and said so.
        com_Log("VL Warning: distribution list \"%s\" skipped: the contact output file holds persons only",
                record.ApptTitle[0] ? record.ApptTitle : record.DisplayName[0] ? record.DisplayName : record.LastName);
        return WRITE_SKIPPED;
    }
    if (!file_.PutPendingHeader()) return WRITE_ITEM_FAILED;
    std::string line;
    switch (switches_.layout) {
        case ContactLayout::DirectoryImport: line = DirectoryImportLine(record, domain_); break;
        case ContactLayout::NameList: line = NameListLine(record, switches_.addressFirst); break;
        case ContactLayout::ContactCsv: {
            // Whole: a quoted CSV field holds text of any length.
            line = ContactCsvLine(record, ReadWholeNotes(&record, workDir.c_str()), switches_.csvColumns);
            break;
        }
    }
    return file_.Put(line) ? WRITE_OK : WRITE_ITEM_FAILED;
}

int ContactOutputFile::Close() { return file_.Close() ? 0 : 1; }
