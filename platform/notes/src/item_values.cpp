/*
 * Encodes and decodes the little-endian byte layouts of item values. These are text lists (a count
 * word, one length word per entry, then the texts back to back), time lists (a count word, a
 * second word, then 8-byte TIMEDATEs), single times, doubles and lists of 16-byte note references.
 * Word, Time and their Put counterparts handle the byte order, and each reader checks the size
 * before reading, so short input makes it fail.
 */
#include "notes/notes_item_values.h"

#include <cstring>

namespace notes {
namespace {

WORD Word(std::string_view v, size_t at) {
    return static_cast<WORD>(static_cast<unsigned char>(v[at]) | static_cast<unsigned char>(v[at + 1]) << 8);
}

void PutWord(std::string* out, size_t n) {
    *out += static_cast<char>(n & 0xFF);
    *out += static_cast<char>((n >> 8) & 0xFF);
}

TIMEDATE Time(std::string_view v, size_t at) {
    TIMEDATE t;
    for (int w = 0; w < 2; ++w) {
        DWORD d = 0;
        // Each of the two DWORDs is stored least significant byte first, so the bytes 01 00 00 00
        // give 1.
        for (int b = 3; b >= 0; --b) d = d << 8 | static_cast<unsigned char>(v[at + static_cast<size_t>(w * 4 + b)]);
        t.Innards[w] = d;
    }
    return t;
}

void PutTime(std::string* out, const TIMEDATE& t) {
    for (DWORD d : t.Innards)
        for (int b = 0; b < 4; ++b) *out += static_cast<char>((d >> (8 * b)) & 0xFF);
}

}  // namespace

// The two entries "ab" and "c" are the 9 bytes 02 00 02 00 01 00 a b c. Trailing bytes make the
// list fail, and on failure entries may be left partly filled.
bool ReadTextList(std::string_view value, std::vector<std::string>* entries) {
    if (value.size() < 2) return false;
    size_t count = Word(value, 0);
    if (value.size() < 2 + 2 * count) return false;
    size_t at = 2 + 2 * count;
    entries->clear();
    for (size_t i = 0; i < count; ++i) {
        size_t length = Word(value, 2 + 2 * i);
        // Comparing by subtraction keeps an overlong length from overflowing at + length.
        if (value.size() - at < length) return false;
        entries->emplace_back(value.substr(at, length));
        at += length;
    }
    return at == value.size();
}

bool MakeTextList(const std::vector<std::string>& entries, std::string* value) {
    // A count or length above 0xFFFF does not fit a word; value may then hold a partial encoding.
    if (entries.size() > 0xFFFF) return false;
    value->clear();
    PutWord(value, entries.size());
    for (const std::string& e : entries) {
        if (e.size() > 0xFFFF) return false;
        PutWord(value, e.size());
    }
    for (const std::string& e : entries) *value += e;
    return true;
}

bool ReadTimeList(std::string_view value, std::vector<TIMEDATE>* times) {
    if (value.size() < 4) return false;
    size_t count = Word(value, 0);
    // The second word is not checked. Two times need exactly 4 + 16 = 20 bytes.
    if (value.size() != 4 + 8 * count) return false;
    times->clear();
    for (size_t i = 0; i < count; ++i) times->push_back(Time(value, 4 + 8 * i));
    return true;
}

std::string MakeTimeList(const std::vector<TIMEDATE>& times) {
    std::string value;
    PutWord(&value, times.size());
    PutWord(&value, 0);
    for (const TIMEDATE& t : times) PutTime(&value, t);
    return value;
}

std::string MakeTime(const TIMEDATE& t) {
    std::string value;
    PutTime(&value, t);
    return value;
}

bool ReadTime(std::string_view value, TIMEDATE* t) {
    if (value.size() != 8) return false;
    *t = Time(value, 0);
    return true;
}

bool ReadNumber(std::string_view value, double* number) {
    if (value.size() != sizeof(double)) return false;
    // The eight bytes are copied as they are, in the host's byte order.
    std::memcpy(number, value.data(), sizeof(double));
    return true;
}

bool ReadNoteRefs(std::string_view value, std::vector<UNID>* refs) {
    if (value.size() < 2) return false;
    size_t count = Word(value, 0);
    if (value.size() != 2 + 16 * count) return false;
    refs->clear();
    // Each UNID is read as two TIMEDATEs, one after the other.
    for (size_t i = 0; i < count; ++i) refs->push_back(UNID{Time(value, 2 + 16 * i), Time(value, 10 + 16 * i)});
    return true;
}

// Plain text becomes a single entry; any type other than text or a text list gives false.
bool TextEntries(WORD type, std::string_view value, std::vector<std::string>* entries) {
    if (type == TYPE_TEXT) {
        entries->assign(1, std::string(value));
        return true;
    }
    return type == TYPE_TEXT_LIST && ReadTextList(value, entries);
}

}  // namespace notes
