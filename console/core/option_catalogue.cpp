/*
 * Reads and writes the option catalogue's length-prefixed, XOR-scrambled records.
 * CatalogueReader::Next reads the two length bytes and the content, unscrambles the content with
 * the repeating key, and hands it to ParseRecord, which splits it into NUL-ended texts by record
 * type. EncodeCatalogueRecord lays out the same fields, scrambles them and puts the unscrambled
 * length in front. The reader keeps the start offset of the record in hand, and Damaged puts that
 * offset in its message.
 */
#include "option_catalogue.h"

#include <array>

namespace {

// Takes a NUL-ended text from content at pos; false when no NUL follows.
bool TakeText(std::string_view content, size_t& pos, std::string& text) {
    const size_t end = content.find('\0', pos);
    if (end == std::string_view::npos) return false;
    text.assign(content.substr(pos, end - pos));
    pos = end + 1;
    return true;
}

// content is never empty here, because Next stops at a length of 0, so content[0] exists; the
// record is reset first so texts of an earlier record do not survive into one that uses fewer
// fields.
bool ParseRecord(std::string_view content, CatalogueRecord& record) {
    record = CatalogueRecord();
    record.type = static_cast<uint8_t>(content[0]);
    size_t pos = 1;
    switch (record.type) {
    case kCatalogueCategory:
    case kCatalogueSubcategory:
        return TakeText(content, pos, record.name);
    case kCatalogueEndOfSubcategory:
        return true;
    default:
        // Option layout: name NUL, switch NUL, one parm byte, desc NUL, then two topic bytes; the
        // size test makes sure the parm byte exists.
        if (!TakeText(content, pos, record.name) || !TakeText(content, pos, record.switch_) ||
            pos >= content.size())
            return false;
        record.parm = static_cast<int8_t>(content[pos++]);
        if (!TakeText(content, pos, record.desc) || content.size() - pos < 2) return false;
        // Low byte first: bytes 0x34 0x12 give topic 0x1234; any bytes after the topic are
        // ignored.
        record.topic = static_cast<uint16_t>(static_cast<uint8_t>(content[pos]) |
                                             static_cast<uint8_t>(content[pos + 1]) << 8);
        return true;
    }
}

void AppendText(std::string& content, const std::string& text) {
    content += text;
    content += '\0';
}

}  // namespace

CatalogueRecord HeadingRecord(uint8_t type, std::string name) {
    CatalogueRecord record;
    record.type = type;
    record.name = std::move(name);
    return record;
}

CatalogueRecord EndOfSubcategoryRecord() {
    CatalogueRecord record;
    record.type = kCatalogueEndOfSubcategory;
    return record;
}

CatalogueRecord OptionRecord(std::string name, std::string switchText, int8_t parm,
                             std::string desc, uint16_t topic) {
    CatalogueRecord record;
    record.name = std::move(name);
    record.switch_ = std::move(switchText);
    record.parm = parm;
    record.desc = std::move(desc);
    record.topic = topic;
    return record;
}

void ScrambleCatalogueRecord(std::string& content) {
    // The key index restarts at 0 for each record, so content byte 7 is XOR-ed with key byte 0
    // again.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(content[i] ^ kCatalogueKey[i % kCatalogueKey.size()]);
}

CatalogueReader::Result CatalogueReader::Damaged(std::string why) {
    problem_ = "damaged record at offset " + std::to_string(offset_) + ": " + why;
    return kDamaged;
}

CatalogueReader::Result CatalogueReader::Next(CatalogueRecord& record) {
    // next_ only moves on after a whole record is read, so after damage offset() still names the
    // start of the bad record.
    offset_ = next_;
    std::array<char, 2> head;
    in_.read(head.data(), head.size());
    if (in_.gcount() == 0) return kEnd;
    if (in_.gcount() != 2) return Damaged("the file ends inside a record length");
    // Little-endian: bytes 0x10 0x00 give a length of 16.
    const size_t length = static_cast<uint8_t>(head[0]) | static_cast<uint8_t>(head[1]) << 8;
    // A length of 0 ends the catalogue even when more bytes follow.
    if (length == 0) return kEnd;
    if (length > kCatalogueRecordMax)
        return Damaged("length " + std::to_string(length) + " is over " +
                       std::to_string(kCatalogueRecordMax));
    std::string content(length, '\0');
    in_.read(content.data(), static_cast<std::streamsize>(length));
    if (static_cast<size_t>(in_.gcount()) != length)
        return Damaged("the file ends inside the record");
    // The next record starts after the 2 length bytes and the content.
    next_ = offset_ + 2 + length;
    ScrambleCatalogueRecord(content);
    if (!ParseRecord(content, record)) return Damaged("a text or the help topic is missing");
    return kRecord;
}

std::string EncodeCatalogueRecord(const CatalogueRecord& record) {
    // A NUL inside a text would end it early on reading.
    for (const std::string* text : {&record.name, &record.switch_, &record.desc})
        if (text->find('\0') != std::string::npos) return {};
    std::string content(1, static_cast<char>(record.type));
    // An end-of-subcategory record is encoded as its type byte alone.
    if (record.type == kCatalogueCategory || record.type == kCatalogueSubcategory) {
        AppendText(content, record.name);
    } else if (record.IsOption()) {
        AppendText(content, record.name);
        AppendText(content, record.switch_);
        content += static_cast<char>(record.parm);
        AppendText(content, record.desc);
        content += static_cast<char>(record.topic & 0xff);
        content += static_cast<char>(record.topic >> 8);
    }
    // The limit counts the type byte and is checked before scrambling; 2048 fits the two length
    // bytes.
    if (content.size() > kCatalogueRecordMax) return {};
    ScrambleCatalogueRecord(content);
    const size_t length = content.size();
    // The length prefix itself is not scrambled.
    return std::string{static_cast<char>(length & 0xff), static_cast<char>(length >> 8)} + content;
}
