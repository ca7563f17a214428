// The contact output file of a target address book: one line per person
// record in the contact CSV layout (default), the directory import layout
// (/ACTDIR, which wins over /D153) or the name list (/D153). Lists are not
// written: each is skipped with a warning.
#pragma once

#include "contact_output_lines.h"
#include "mdat.h"
#include "module.h"
#include "record_file.h"

#include <string>
#include <vector>

enum class ContactLayout { ContactCsv, DirectoryImport, NameList };

struct ContactOutputSwitches {
    ContactLayout layout = ContactLayout::ContactCsv;
    ContactCsvColumns csvColumns;  // /FAS, /UNID
    bool addressFirst = false;     // /D153 with the value "1"
};

// The header a contact output file of the layout begins with (none for the
// name list).
std::string ContactOutputHeader(const ContactOutputSwitches& switches);
// How the files of other layouts begin, for a layout without a header (the
// name list): its lines are never added to one of them.
std::vector<std::string> ContactOutputOtherHeads(const ContactOutputSwitches& switches);

class ContactOutputFile {
public:
    // Opens path for appending and writes the layout's header when the mode
    // says. 0, or 1 when the file did not open or the header could not be
    // written (logged).
    int Open(const std::string& path, const ContactOutputSwitches& switches, HeaderMode header = HeaderMode::Now);
    // WRITE_OK; WRITE_SKIPPED for a list (no layout holds one, logged);
    // WRITE_ITEM_FAILED when no file is open or the line could not be
    // written (logged).
    int Write(mdat& record, const std::string& workDir);
    // Where the last line ended.
    RecordEnds Ends() const { return {file_.End(), -1}; }
    // Cuts the last line off again.
    void DiscardLast() { file_.Discard(); }
    // Syncs the lines written; false (logged) on failure.
    bool Sync() { return file_.Sync(); }
    // 0, or 1 when the file could not be closed; nothing to do when closed.
    int Close();

private:
    RecordFile file_;
    ContactOutputSwitches switches_;
    DirectoryDomain domain_;
};
