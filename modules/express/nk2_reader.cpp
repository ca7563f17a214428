/*
 * Reads an NK2 nickname cache as it streams: a 12-byte header, a row count, then rows that are
 * each a count of 16-byte properties, some followed by a length and a value. Nk2Stream keeps the
 * bytes left from the file size, so every count and length is checked against it before it is
 * believed. ReadRow fills an Nk2Row with the four texts it keeps, and ReadNk2Entries keeps the
 * SMTP and EX rows and hands them to a callback. CountNk2Rows passes no callback, so rows are only
 * counted, while ReadNk2Contacts turns each entry into a contact through SplitNk2Name and
 * HandOnContact.
 */
#include "nk2_reader.h"

#include "contact_hand_on.h"
#include "utf16_text.h"
#include "vcs_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <strings.h>

namespace {

// The header is skipped unread; the row count follows it.
constexpr uint64_t kNk2HeaderBytes = 12;
// Fixed types hold their whole value in these 16 bytes; the other types follow them with more
// bytes.
constexpr uint64_t kPropertyBytes = 16;  // tag, reserved, value
// Longer texts are read only this far and the rest is skipped, so a huge length costs a seek, not
// memory.
constexpr size_t kTextArea = 1024;       // bytes of a text value looked at
constexpr size_t kTextMax = 255;         // bytes kept of a name, type or address

// Property ids, compared with the tag's high 16 bits; the text of any other id is read and
// dropped.
constexpr uint16_t kDisplayName = 0x3001;
constexpr uint16_t kAddressType = 0x3002;
constexpr uint16_t kAddress = 0x3003;
constexpr uint16_t kSmtpAddress = 0x39FE;

// Property types, from the tag's low 16 bits; each tells ReadRow how to find the end of the value.
enum : uint16_t {
    kTypeString8 = 30,
    kTypeUnicode = 31,
    kTypeGuid = 72,
    kTypeBinary = 258,
    kTypeMultiString8 = 4126,
    kTypeMultiUnicode = 4127,
    kTypeMultiBinary = 4354,
};

// Types ReadRow treats as having no bytes after the 16-byte property; a type neither here nor in
// the enum ends the row.
bool IsFixedType(uint16_t type) {
    switch (type) {
        case 2: case 3: case 4: case 5: case 10: case 11: case 20: case 64: return true;
        default: return false;
    }
}

// Reads the file through a count of the bytes left, so that no count or
// length is believed beyond what the file holds.
class Nk2Stream {
public:
    // left_ starts at the file size, so the stream must begin at the file's start; path_ is held
    // by reference and must outlive the stream.
    Nk2Stream(FILE* in, const std::string& path, uint64_t size) : in_(in), path_(path), left_(size) {}

    bool U32(uint32_t& value) {
        unsigned char bytes[4];
        if (!Take(4) || std::fread(bytes, 1, 4, in_) != 4) return Fail("the file ends inside a number");
        // Little-endian: the bytes 01 02 03 04 give 0x04030201; the top byte is cast first so its
        // shift does not go through int's sign bit.
        value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        return true;
    }

    bool Skip(uint64_t bytes) {
        if (!Take(bytes)) return Fail("a length runs past the end of the file");
        // Take has already refused a skip past the counted end, so fseek is only tried on bytes
        // the file holds.
        if (std::fseek(in_, static_cast<long>(bytes), SEEK_CUR) != 0) return Fail("a seek failed");
        return true;
    }

    // The first kTextArea bytes of a value of length bytes; the rest is skipped.
    bool Text(uint32_t length, std::string& out) {
        // Checked against the whole length, not the kept part: a length of 5000 with 3000 bytes
        // left fails here, before 1024 bytes are read.
        if (length > left_) return Fail("a text runs past the end of the file");
        const size_t kept = std::min<size_t>(length, kTextArea);
        out.resize(kept);
        if (std::fread(out.data(), 1, kept, in_) != kept) return Fail("the file ends inside a text");
        left_ -= kept;
        return Skip(length - kept);
    }

    // Whether count items of at least itemBytes each fit in the rest.
    bool Fits(uint32_t count, uint64_t itemBytes, const char* what) {
        // Both factors are at most 32 bits wide, so the 64-bit product cannot wrap: 4294967295
        // properties of 16 bytes need about 64 GiB and fail.
        if (count * itemBytes <= left_) return true;
        return Fail(what);
    }

    bool AtEnd() const { return left_ == 0; }

private:
    // A failed Take leaves left_ unchanged; the count drops before any read.
    bool Take(uint64_t bytes) {
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }
    bool Fail(const char* what) {
        com_Log("VL Warning: NK2 file %s: %s; the rows read before are kept", path_.c_str(), what);
        return false;
    }

    FILE* in_;
    const std::string& path_;
    uint64_t left_;
};

// An 8-bit text up to its first NUL; a UTF-16 one made UTF-8. At most
// kTextMax bytes, cut on a character boundary.
std::string PropertyText(const std::string& bytes, bool utf16) {
    std::string text;
    if (utf16) {
        Utf16Decoder decoder;
        // Units are little-endian pairs and end at the first zero unit; a last odd byte is
        // dropped.
        for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
            const auto unit = static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
            if (unit == 0) break;
            decoder.Put(unit, text);
        }
        decoder.Finish(text);
    } else {
        // c_str stops the copy at the first NUL; a value with none ends with the bytes Text kept.
        text.assign(bytes.c_str());
    }
    // Sized for kTextMax bytes and a terminating NUL; the string returned is field up to its first
    // NUL.
    char field[kTextMax + 1];
    VcsCopy(field, sizeof field, text, kTextMax);
    return field;
}

// A text property seen twice in one row keeps the last value.
struct Nk2Row {
    std::string name, type, address;
    std::string smtpAddress;  // an EX row's address as mail takes it
};

// The properties of one row; false when the file cannot go on.
bool ReadRow(Nk2Stream& stream, Nk2Row& row) {
    uint32_t count = 0;
    // Every property takes at least 16 bytes, so a count the rest of the file cannot hold is
    // refused before the loop.
    if (!stream.U32(count) || !stream.Fits(count, kPropertyBytes, "a property count beyond the file"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tag = 0, reserved = 0, low = 0, high = 0;
        if (!stream.U32(tag) || !stream.U32(reserved) || !stream.U32(low) || !stream.U32(high)) return false;
        const auto type = static_cast<uint16_t>(tag & 0xFFFF);
        const auto id = static_cast<uint16_t>(tag >> 16);
        // The value already sat in low and high, so nothing more is read.
        if (IsFixedType(type)) continue;
        uint32_t length = 0;
        switch (type) {
            case kTypeString8:
            case kTypeUnicode: {
                std::string bytes;
                if (!stream.U32(length) || !stream.Text(length, bytes)) return false;
                // The text of an unused id is still read, so the stream moves past it.
                const std::string text = PropertyText(bytes, type == kTypeUnicode);
                if (id == kDisplayName) row.name = text;
                else if (id == kAddressType) row.type = text;
                else if (id == kAddress) row.address = text;
                else if (id == kSmtpAddress) row.smtpAddress = text;
                break;
            }
            case kTypeGuid:
                if (!stream.Skip(16)) return false;
                break;
            case kTypeBinary:
                if (!stream.U32(length) || !stream.Skip(length)) return false;
                break;
            case kTypeMultiString8:
            case kTypeMultiUnicode:
            case kTypeMultiBinary: {
                uint32_t values = 0;
                // Each value takes at least its 4-byte length, which bounds the count.
                if (!stream.U32(values) || !stream.Fits(values, 4, "a value count beyond the file")) return false;
                for (uint32_t v = 0; v < values; ++v)
                    if (!stream.U32(length) || !stream.Skip(length)) return false;
                break;
            }
            default:
                // The length of an unknown type is unknown: the row ends here.
                return true;
        }
    }
    return true;
}

// The string is cut at its first NUL after the in-place call, so the length matches what the call
// left.
std::string WithoutQuotes(std::string text) {
    com_Remove_Quotes(text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File OpenNk2(const std::string& path) {
    // fclose is the deleter, so the file closes on every return of the caller.
    File in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) com_Log("VL Error: fopen failure %d on file: %s", errno, path.c_str());
    return in;
}

}  // namespace

int ReadNk2Entries(FILE* in, const std::string& path, const std::function<bool(const Nk2Entry&)>& take,
                   int* unreadable) {
    int lost = 0;
    // Every return after the size is known goes through result, so lost rows are logged and
    // reported once.
    const auto result = [&](int used) {
        if (lost) com_Log("VL Error: NK2 file %s: %d of its rows cannot be read", path.c_str(), lost);
        if (unreadable) *unreadable = lost;
        return used;
    };
    struct stat info {};
    // On this early return *unreadable is left as the caller set it.
    if (fstat(fileno(in), &info) != 0) {
        com_Log("VL Error: cannot read the size of %s, error %d", path.c_str(), errno);
        return 0;
    }
    Nk2Stream stream(in, path, static_cast<uint64_t>(info.st_size));
    uint32_t rows = 0;
    // A header or row count that cannot be read: what the file held is lost.
    if (!stream.Skip(kNk2HeaderBytes) || !stream.U32(rows) || !stream.Fits(rows, 4, "a row count beyond the file")) {
        lost = 1;
        return result(0);
    }
    int used = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        Nk2Row row;
        // A row the file ends inside is not used; it and the rows after it
        // cannot be read, whatever their kind.
        if (!ReadRow(stream, row)) {
            // Example: 10 rows failing at i = 3 count 7 lost, row 3 and the six after it.
            lost = static_cast<int>(std::min<uint32_t>(rows - i, std::numeric_limits<int>::max()));
            break;
        }
        // Rows of other types are read but neither counted nor handed on.
        if (strcasecmp(row.type.c_str(), "SMTP") != 0 && strcasecmp(row.type.c_str(), "EX") != 0) continue;
        // Counted before take answers, so a row that stops the run is still among the used.
        ++used;
        // An EX row's address is an X.500 name no mail reaches.
        const std::string& address = row.smtpAddress.empty() ? row.address : row.smtpAddress;
        // With no take the rows are only counted.
        if (take && !take(Nk2Entry{WithoutQuotes(row.name), WithoutQuotes(address)})) break;
    }
    return result(used);
}

int CountNk2Rows(const std::string& path) {
    File in = OpenNk2(path);
    if (!in) return 0;
    int unreadable = 0;
    const int used = ReadNk2Entries(in.get(), path, nullptr, &unreadable);
    // Adds without passing int's maximum: used 5 and unreadable INT_MAX give INT_MAX.
    return used + std::min(unreadable, std::numeric_limits<int>::max() - used);
}

void SplitNk2Name(const std::string& name, std::string& first, std::string& last) {
    // Example: "jane.doe@host" gives bare "jane.doe"; with no blank it splits at the '.' into
    // first "jane" and last "doe".
    const std::string bare = name.substr(0, name.find('@'));
    size_t split = bare.find(' ');
    if (split == std::string::npos) split = bare.find('.');
    if (split == std::string::npos) {
        first.clear();
        last = bare;
        return;
    }
    first = bare.substr(0, split);
    last = bare.substr(split + 1);
    // For "Smith, John" the blank gives first "Smith," and last "John"; after the swap the comma's
    // index in the old first, 5, cuts the new last "Smith," to "Smith", and first is "John".
    const size_t comma = first.find(',');
    if (comma != std::string::npos) {
        first.swap(last);
        last = last.substr(0, comma);
    }
}

int ReadNk2Contacts(const std::string& path, CalendarRun& run, const ContactSwitches& switches) {
    File in = OpenNk2(path);
    if (!in) return 1;
    // The run's one record is reused for every entry: it is reset before it is filled, and its
    // allocations are freed after HandOnContact.
    mdat& record = *run.record;
    ReadNk2Entries(in.get(), path, [&](const Nk2Entry& entry) {
        com_ResetObject(&record);
        record.ObjectType = OBJ_CONTACT;
        std::string first, last;
        SplitNk2Name(entry.name, first, last);
        VcsCopy(record.Email, sizeof record.Email, entry.address, kTextMax);
        VcsCopy(record.FirstName, sizeof record.FirstName, first, kTextMax);
        VcsCopy(record.LastName, sizeof record.LastName, last, kTextMax);
        com_AddrCharConvert(&record);
        HandOnContact(run, switches);
        com_Deallocate(&record, run.workDir.c_str());
        // A run stopped during the hand-on ends the reading.
        return !run.stopped;
    });
    // Leaves the record empty after the last entry; 0 is returned whatever rows were lost.
    com_ResetObject(&record);
    return 0;
}
