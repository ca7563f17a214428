// Reading .msg files. Every count, length and index comes from the file, so
// each is checked against the stream it points into before use, and nothing
// is sized from a stated length before its bytes have been read.
#include <cstring>
#include <map>
#include <memory>

#include "mapi/mapi_codepage.h"
#include "mapi/mapi_text.h"
#include "le_bytes.h"
#include "msg_file.h"
#include "msg_layout.h"

namespace mapi {
namespace {

using namespace msg;

// The whole content of a stream, read as it comes; false when it is missing
// or does not read.
bool ReadStream(ole::IStorage* stg, const std::string& name, std::string* out) {
    OleRef<ole::IStream> s;
    if (stg->OpenStream(name, ole::STGM_READ, &s.p) != ole::S_OK) return false;
    out->clear();
    char chunk[16384];
    for (;;) {
        ole::ULONG got = 0;
        if (s.p->Read(chunk, sizeof chunk, &got) != ole::S_OK) return false;
        if (got == 0) return true;
        out->append(chunk, got);
    }
}

// The named-property map of the file: its ids to db's ids.
using NameMap = std::map<ULONG, ULONG>;

NameMap ReadNames(ole::IStorage* root, StoreDb& db) {
    NameMap map;
    OleRef<ole::IStorage> names;
    if (root->OpenStorage(kNameId, ole::STGM_READ, &names.p) != ole::S_OK) return map;
    std::string guids, entries, strings;
    if (!ReadStream(names.p, kEntryStream, &entries)) return map;
    ReadStream(names.p, kGuidStream, &guids);
    ReadStream(names.p, kStringStream, &strings);
    for (size_t at = 0; at + 8 <= entries.size(); at += 8) {
        std::uint32_t key = Le32(entries, at), info = Le32(entries, at + 4);
        bool isString = info & 1;
        std::uint32_t guidIndex = (info >> 1) & 0x7FFF, propIndex = info >> 16;
        PropName name;
        if (guidIndex == 1) name.guid = PS_MAPI;
        else if (guidIndex == 2) name.guid = PS_PUBLIC_STRINGS;
        else if (guidIndex >= 3 && (guidIndex - 3) < guids.size() / 16) std::memcpy(&name.guid, guids.data() + (guidIndex - 3) * 16, 16);
        else continue;  // no such GUID in the file
        if (isString) {
            if (key > strings.size() || strings.size() - key < 4) continue;
            std::uint32_t length = Le32(strings, key);
            if (length % 2 || length > strings.size() - key - 4) continue;
            name.kind = MNID_STRING;
            name.name = Utf16ToUtf8(BytesToUtf16(std::string_view(strings).substr(key + 4, length)));
        } else {
            name.kind = MNID_ID;
            name.id = static_cast<LONG>(key);
        }
        ULONG fileId = FIRST_NAMED_PROP_ID + propIndex;
        if (fileId > 0xFFFE) continue;
        map[fileId] = db.CreateName(name);
    }
    return map;
}

struct Reader {
    StoreDb& db;
    NameMap names;

    // A text or binary value from its stream; the stated size may count a
    // terminating null the stream leaves out, and may not pass the stream.
    bool Variable(ole::IStorage* stg, ULONG tag, std::uint32_t stated, Value* v) {
        std::string bytes;
        if (!ReadStream(stg, ValueStreamName(tag), &bytes)) return false;
        ULONG type = PROP_TYPE(tag);
        if (stated > bytes.size() + 2) return false;
        if (stated < bytes.size()) bytes.resize(stated);
        return Decode(type, std::move(bytes), v);
    }

    static bool Decode(ULONG type, std::string bytes, Value* v) {
        if (type == PT_UNICODE) {
            if (bytes.size() % 2) bytes.pop_back();
            std::u16string text = BytesToUtf16(bytes);
            while (!text.empty() && text.back() == u'\0') text.pop_back();
            *v = Value::Text(Utf16ToUtf8(text));
        } else if (type == PT_STRING8) {
            while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
            v->type = PT_STRING8;
            v->s = std::move(bytes);
        } else if (type == PT_CLSID) {
            if (bytes.size() < 16) return false;
            bytes.resize(16);
            v->type = PT_CLSID;
            v->s = std::move(bytes);
        } else {
            *v = Value::Binary(std::move(bytes));
        }
        return true;
    }

    bool MultiValued(ole::IStorage* stg, ULONG tag, Value* v) {
        std::string lengths;
        if (!ReadStream(stg, ValueStreamName(tag), &lengths)) return false;
        ULONG type = PROP_TYPE(tag), single = type & ~MV_FLAG;
        v->type = type;
        if (type == PT_MV_LONG) {
            for (size_t at = 0; at + 4 <= lengths.size(); at += 4) v->mvi.push_back(static_cast<std::int32_t>(Le32(lengths, at)));
            return true;
        }
        if (size_t width = FixedMultiWidth(type)) {
            // The elements one after another; a partial last one is left out.
            for (size_t at = 0; at + width <= lengths.size(); at += width) v->mvs.push_back(lengths.substr(at, width));
            return true;
        }
        if (type != PT_MV_STRING8 && type != PT_MV_UNICODE && type != PT_MV_BINARY) return false;
        size_t step = type == PT_MV_BINARY ? 8 : 4;
        // One value stream per length entry: the count is bounded by the
        // length stream's size, each value by its own stream.
        for (size_t k = 0; (k + 1) * step <= lengths.size(); ++k) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "-%08zX", k);
            std::string bytes;
            if (!ReadStream(stg, ValueStreamName(tag) + suffix, &bytes)) return false;
            std::uint32_t stated = Le32(lengths, k * step);
            if (stated > bytes.size() + 2) return false;
            if (stated < bytes.size()) bytes.resize(stated);
            Value one;
            if (!Decode(single, std::move(bytes), &one)) return false;
            v->mvs.push_back(std::move(one.s));
        }
        return true;
    }

    // The values of a property stream after its header; a value that does
    // not read is left out.
    bool Properties(ole::IStorage* stg, size_t header, PropMap* props, std::string* headerBytes) {
        std::string stream;
        if (!ReadStream(stg, kProperties, &stream) || stream.size() < header) return false;
        if (headerBytes) *headerBytes = stream.substr(0, header);
        for (size_t at = header; at + kEntrySize <= stream.size(); at += kEntrySize) {
            ULONG tag = Le32(stream, at);
            ULONG id = PROP_ID(tag), type = PROP_TYPE(tag);
            if (id >= FIRST_NAMED_PROP_ID) {
                auto it = names.find(id);
                if (it == names.end()) continue;  // a named property the map does not name
                id = it->second;
            }
            Value v;
            std::uint64_t raw = Le64(stream, at + 8);
            bool ok = true;
            switch (type) {
            case PT_SHORT: v = Value::Long(static_cast<std::int16_t>(raw & 0xFFFF), PT_SHORT); break;
            case PT_LONG: v = Value::Long(static_cast<std::int32_t>(raw & 0xFFFFFFFF)); break;
            case PT_BOOLEAN: v = Value::Long((raw & 0xFFFF) != 0, PT_BOOLEAN); break;
            case PT_FLOAT: {
                float f;
                std::uint32_t bits = static_cast<std::uint32_t>(raw);
                std::memcpy(&f, &bits, 4);
                v.type = PT_FLOAT;
                v.d = f;
                break;
            }
            case PT_DOUBLE:
            case PT_APPTIME:
                v.type = type;
                std::memcpy(&v.d, &raw, 8);
                break;
            case PT_CURRENCY:
            case PT_I8:
            case PT_SYSTIME: v = Value::Long(static_cast<std::int64_t>(raw), type); break;
            case PT_STRING8:
            case PT_UNICODE:
            case PT_BINARY:
            case PT_CLSID: ok = Variable(stg, tag, static_cast<std::uint32_t>(raw), &v); break;
            default: ok = (type & MV_FLAG) && MultiValued(stg, tag, &v); break;
            }
            if (ok) (*props)[id] = std::move(v);
        }
        return true;
    }

    // Element indexes of recipient or attachment storages, in order.
    static std::map<std::uint32_t, std::string> Elements(ole::IStorage* stg, const char* prefix) {
        std::map<std::uint32_t, std::string> found;
        std::vector<ole::STATSTG> list;
        if (ole::ListElements(stg, &list) != ole::S_OK) return found;
        size_t n = std::strlen(prefix);
        for (const auto& e : list) {
            if (e.type != ole::STGTY_STORAGE || e.name.size() != n + 8 || e.name.compare(0, n, prefix) != 0) continue;
            std::uint32_t index = 0;
            bool hex = true;
            for (char c : e.name.substr(n)) {
                int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (d < 0) hex = false;
                index = index * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            if (hex) found[index] = e.name;
        }
        return found;
    }

    // The code page of a message's 8-bit values as Outlook takes it, else
    // that of the message holding it.
    static int CodePageOf(const PropMap& props, int outer) {
        const auto number = [&](ULONG id) {
            auto it = props.find(id);
            return it != props.end() && it->second.type == PT_LONG ? static_cast<int>(it->second.i) : 0;
        };
        const int own = TextCodePage(number(0x3FFD), number(0x3FDE), number(0x3FF1));
        return own ? own : outer;
    }

    // 8-bit values in another code page than the stand-in's Western one
    // become Unicode values, so every reader sees the same characters.
    static void ToUnicode(PropMap& props, int codePage) {
        for (auto& [id, v] : props) v = FromCodePage(std::move(v), codePage);
    }

    bool Message(ole::IStorage* stg, int depth, MessageData* m, int outerCodePage = 0) {
        if (!Properties(stg, depth == 0 ? kTopHeader : kEmbeddedHeader, &m->props, nullptr)) return false;
        const int codePage = CodePageOf(m->props, outerCodePage);
        ToUnicode(m->props, codePage);
        for (const auto& [index, name] : Elements(stg, kRecipPrefix)) {
            OleRef<ole::IStorage> sub;
            PropMap row;
            if (stg->OpenStorage(name, ole::STGM_READ, &sub.p) != ole::S_OK ||
                !Properties(sub.p, kSubHeader, &row, nullptr))
                continue;
            ToUnicode(row, codePage);
            row[PROP_ID(PR_ROWID)] = Value::Long(m->nextRowId++);
            m->recipients.push_back(std::move(row));
        }
        for (const auto& [index, name] : Elements(stg, kAttachPrefix)) {
            OleRef<ole::IStorage> sub;
            AttachmentData a;
            if (stg->OpenStorage(name, ole::STGM_READ, &sub.p) != ole::S_OK ||
                !Properties(sub.p, kSubHeader, &a.props, nullptr))
                continue;
            ToUnicode(a.props, codePage);
            a.num = m->nextAttachNum++;
            a.props[PROP_ID(PR_ATTACH_NUM)] = Value::Long(a.num);
            OleRef<ole::IStorage> embedded;
            auto method = a.props.find(PROP_ID(PR_ATTACH_METHOD));
            bool oleObject = method != a.props.end() && method->second.i == ATTACH_OLE;
            if (oleObject && sub.p->OpenStorage(kEmbedded, ole::STGM_READ, &embedded.p) == ole::S_OK) {
                // An OLE object's storage is kept whole, as a compound file.
                std::string bytes;
                if (ole::StorageToBytes(embedded.p, &bytes) == ole::S_OK)
                    a.props[PROP_ID(PR_ATTACH_DATA_OBJ)] = Value::Binary(std::move(bytes));
            } else if (!oleObject && depth + 1 < kMaxDepth &&
                       sub.p->OpenStorage(kEmbedded, ole::STGM_READ, &embedded.p) == ole::S_OK) {
                auto inner = std::make_shared<MessageData>();
                if (Message(embedded.p, depth + 1, inner.get(), codePage)) a.embedded = std::move(inner);
            }
            m->attachments.push_back(std::move(a));
        }
        return true;
    }
};

}  // namespace

HRESULT ReadMsgFile(ole::IStorage* root, StoreDb& db, MessageData* data) {
    if (!root || !data) return MAPI_E_INVALID_PARAMETER;
    Reader reader{db, ReadNames(root, db)};
    *data = MessageData();
    return reader.Message(root, 0, data) ? S_OK : MAPI_E_CORRUPT_DATA;
}

}  // namespace mapi
