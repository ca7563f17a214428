// The sample cc:Mail archive the demo ships and the damage tests sweep: three
// messages with text, an attachment, a fax page, copy recipients and a
// forwarded message, written by the test encoder.
#pragma once

#include "cc_archive_builder.h"

#include <string>
#include <vector>

namespace cc_sample {

inline CcTestRecord Message(const std::string& subject, const std::string& text, int day) {
    CcTestRecord r;
    r.day = day;
    r.month = 3;
    r.year = 98;
    r.headItems = {TextItem(31, "Ann Lee"), TextItem(5, subject)};
    r.parts = {{0, 1, false, text}};
    r.tailItems = {TextItem(3, "Bob Smith"), TextItem(11, "Carol Jones"), TextItem(7, "Message Text")};
    return r;
}

inline void AddAttachment(CcTestRecord& r, const std::string& name, const std::string& data) {
    r.parts.push_back({static_cast<int>(r.parts.size()), 0, false, data});
    r.tailItems.push_back(TextItem(7, name + " 03/02/98 09:15AM"));
}

// One fax page: its image header, then a white line and a black line, each
// a Modified Huffman line on its own byte boundary.
inline void AddFaxPage(CcTestRecord& r) {
    std::string page(128, '\0');
    page[0] = 10;
    page[2] = 3;
    page += std::string("\x4D\x9A\x80\x35\x03\x28\x6E", 7);
    r.parts.push_back({static_cast<int>(r.parts.size()), 4, false, page});
    r.tailItems.push_back(TextItem(7, "page 1"));
}

// The records of the inbox archive, each as stored.
inline std::vector<std::string> InboxRecords() {
    CcTestRecord figures = Message("Quarterly figures", "The figures are attached.\r\n", 2);
    AddAttachment(figures, "figures.csv", "quarter,sales\r\nQ1,100\r\nQ2,120\r\n");
    CcTestRecord fax = Message("Fax from the branch office", "A fax came in for you.\r\n", 3);
    AddFaxPage(fax);
    CcTestRecord forwarded = Message("Fw: Lunch on Friday", "Are you coming along?\r\n", 4);
    forwarded.forwarders = {"Dan Brown"};
    return {EncodeCcRecord(figures), EncodeCcRecord(fax), EncodeCcRecord(forwarded)};
}

inline std::vector<std::string> ProjectsRecords() {
    CcTestRecord plan = Message("Project plan", "Here is the plan for the spring.\r\n", 5);
    AddAttachment(plan, "plan.txt", "1. Start\r\n2. Finish\r\n");
    return {EncodeCcRecord(plan), EncodeCcRecord(Message("Status", "All on track.\r\n", 6))};
}

inline std::string Joined(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += r;
    return bytes;
}

}  // namespace cc_sample
