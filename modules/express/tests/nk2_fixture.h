// NK2 files laid out by the tests: rows of properties in the cache's
// little-endian layout, written the way the reader expects to find them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Nk2Builder {
public:
    Nk2Builder& Row() {
        rows_.emplace_back();
        counts_.push_back(0);
        return *this;
    }
    // An 8-bit text property.
    Nk2Builder& Text(uint16_t id, const std::string& text) { return Counted(id, 30, text + '\0'); }
    // A UTF-16 text property (little-endian, with its terminating NUL).
    Nk2Builder& Unicode(uint16_t id, const std::u16string& text) {
        std::string bytes;
        for (char16_t unit : text + u'\0') {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return Counted(id, 31, bytes);
    }
    // A property of a fixed-size type (the value in its 8 bytes).
    Nk2Builder& Fixed(uint16_t id, uint16_t type) { return Head(id, type); }
    // A GUID property: 16 bytes after the fixed part.
    Nk2Builder& Guid(uint16_t id) {
        Head(id, 72);
        rows_.back() += std::string(16, '\x7F');
        return *this;
    }
    Nk2Builder& Binary(uint16_t id, const std::string& bytes) { return Counted(id, 258, bytes); }
    Nk2Builder& MultiText(uint16_t id, const std::vector<std::string>& values) {
        Head(id, 4126);
        U32(rows_.back(), static_cast<uint32_t>(values.size()));
        for (const std::string& value : values) {
            U32(rows_.back(), static_cast<uint32_t>(value.size()));
            rows_.back() += value;
        }
        return *this;
    }
    // A contact row: display name, address type and address.
    Nk2Builder& Contact(const std::string& name, const std::string& type, const std::string& address) {
        return Row().Text(0x3001, name).Text(0x3002, type).Text(0x3003, address);
    }

    std::string Bytes() const { return Bytes(static_cast<uint32_t>(rows_.size())); }
    // With a row count of its own, as a damaged file may give.
    std::string Bytes(uint32_t rowCount) const {
        std::string out(12, '\0');  // the header the reader skips
        out[0] = '\xBA', out[1] = '\xAD', out[2] = '\xF0', out[3] = '\x0D', out[4] = '\x0A';
        U32(out, rowCount);
        for (size_t i = 0; i < rows_.size(); ++i) {
            U32(out, counts_[i]);
            out += rows_[i];
        }
        U32(out, 0);  // the trailer the cache ends with
        U32(out, 0);
        U32(out, 0);
        return out;
    }

    static void U32(std::string& out, uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
    }

private:
    Nk2Builder& Head(uint16_t id, uint16_t type) {
        ++counts_.back();
        U32(rows_.back(), static_cast<uint32_t>(id) << 16 | type);
        U32(rows_.back(), 0);
        U32(rows_.back(), 0);
        U32(rows_.back(), 0);
        return *this;
    }
    Nk2Builder& Counted(uint16_t id, uint16_t type, const std::string& bytes) {
        Head(id, type);
        U32(rows_.back(), static_cast<uint32_t>(bytes.size()));
        rows_.back() += bytes;
        return *this;
    }

    std::vector<std::string> rows_;
    std::vector<uint32_t> counts_;
};
