// Writing .msg files: the property streams, one stream per variable-size
// value, recipient and attachment storages, embedded messages as storages,
// and the map of the named properties used.
#include <cstring>
#include <map>

#include "mapi/mapi_text.h"
#include "lzfu.h"
#include "le_bytes.h"
#include "msg_file.h"
#include "msg_layout.h"

namespace mapi {
namespace {

using namespace msg;

// Folds every failing storage result into MAPI_E_CALL_FAILED and every success code into S_OK, so
// callers test a single MAPI result whatever the storage library reported.
HRESULT Check(ole::HRESULT hr) { return ole::Failed(hr) ? MAPI_E_CALL_FAILED : S_OK; }

// Creates the stream, replacing any existing one of that name because of STGM_CREATE, and writes
// the buffer in a single Write. An empty buffer still leaves an empty stream.
HRESULT WriteStream(ole::IStorage* stg, const std::string& name, const std::string& bytes) {
    OleRef<ole::IStream> s;
    HRESULT hr = Check(stg->CreateStream(name, ole::STGM_READWRITE | ole::STGM_CREATE, &s.p));
    if (Succeeded(hr)) hr = Check(s.p->Write(bytes.data(), static_cast<ole::ULONG>(bytes.size()), nullptr));
    return hr;
}

// Holds the state of one WriteMsgFile call. CollectNames must run over the whole message tree
// before WriteNames and Message, because Props leaves out any named property that has no entry in
// fileIds.
struct Writer {
    StoreDb& db;
    bool unicode;
    std::map<ULONG, ULONG> fileIds;  // store id -> file id of named properties
    // Entry k is the name given file id FIRST_NAMED_PROP_ID + k.
    std::vector<PropName> names;     // by file id - 0x8000

    // Ids below FIRST_NAMED_PROP_ID, ids already numbered, and ids db cannot name are skipped.
    // Each new one takes the next file id in the order met, so a second message part using the
    // same store id reuses its number.
    void CollectNames(const PropMap& props) {
        for (const auto& [id, v] : props) {
            PropName name;
            if (id < FIRST_NAMED_PROP_ID || fileIds.count(id) || !db.NameOf(id, &name)) continue;
            fileIds[id] = FIRST_NAMED_PROP_ID + static_cast<ULONG>(names.size());
            names.push_back(std::move(name));
        }
    }

    // Walks the message's own values, its recipients, its attachments, and their embedded messages
    // recursively. One numbering then covers the whole file, which matches ReadNames reading the
    // map only at the root.
    void CollectNames(const MessageData& m) {
        CollectNames(m.props);
        for (const auto& r : m.recipients) CollectNames(r);
        for (const auto& a : m.attachments) {
            CollectNames(a.props);
            if (a.embedded) CollectNames(*a.embedded);
        }
    }

    HRESULT WriteNames(ole::IStorage* root) {
        OleRef<ole::IStorage> stg;
        HRESULT hr = Check(root->CreateStorage(kNameId, ole::STGM_READWRITE, &stg.p));
        if (Failed(hr)) return hr;
        std::string guids, entries, strings;
        // The lookup streams a reader hashes a name into; empty ones are left out.
        std::map<std::uint32_t, std::string> buckets;
        std::vector<GUID> extra;
        // The position k becomes the property index in bits 16 and up of the entry's info word, so
        // the file id read back is FIRST_NAMED_PROP_ID + k.
        for (size_t k = 0; k < names.size(); ++k) {
            const PropName& n = names[k];
            std::uint32_t guidIndex;
            // Indexes 1 and 2 are fixed for the two well-known sets. Other GUIDs are numbered from
            // 3 in first-seen order, found by linear search: the first other GUID gets 3, a second
            // distinct one 4, and a repeat of the first 3 again.
            if (n.guid == PS_MAPI) guidIndex = 1;
            else if (n.guid == PS_PUBLIC_STRINGS) guidIndex = 2;
            else {
                size_t at = 0;
                while (at < extra.size() && !(extra[at] == n.guid)) ++at;
                if (at == extra.size()) {
                    extra.push_back(n.guid);
                    guids.append(reinterpret_cast<const char*>(&n.guid), 16);
                }
                guidIndex = static_cast<std::uint32_t>(at + 3);
            }
            std::uint32_t key, hashKey;
            if (n.kind == MNID_STRING) {
                // A string name's key is the offset of its length-prefixed UTF-16 bytes in the
                // string stream, padded to 4 bytes. For example, "Ab" takes 4 + 4 bytes, so the
                // next name starts at offset 8.
                key = static_cast<std::uint32_t>(strings.size());
                std::string utf16 = Utf16ToBytes(Utf8ToUtf16(n.name));
                hashKey = LzfuCrc(utf16, 0, utf16.size());
                PutLe32(strings, static_cast<std::uint32_t>(utf16.size()));
                strings += utf16;
                while (strings.size() % 4) strings += '\0';
            } else {
                // A numeric name uses its id both as the entry key and as the hash key.
                key = hashKey = static_cast<std::uint32_t>(n.id);
            }
            // Packs the property index, the GUID index and the string bit the same way ReadNames
            // unpacks them.
            std::uint32_t info = static_cast<std::uint32_t>(k) << 16 | guidIndex << 1 | (n.kind == MNID_STRING ? 1 : 0);
            PutLe32(entries, key);
            PutLe32(entries, info);
            // Bucket entries carry the hash key rather than the entry key; for string names the
            // two differ (CRC versus offset).
            std::string& bucket = buckets[NameBucket(hashKey, info)];
            PutLe32(bucket, hashKey);
            PutLe32(bucket, info);
        }
        // Streams are written in order and stop at the first failure. The GUID and string streams
        // are written even when empty. Only buckets that received an entry exist in the map, so
        // only those become streams.
        if (Succeeded(hr)) hr = WriteStream(stg.p, kGuidStream, guids);
        if (Succeeded(hr)) hr = WriteStream(stg.p, kEntryStream, entries);
        if (Succeeded(hr)) hr = WriteStream(stg.p, kStringStream, strings);
        for (const auto& [bucket, bytes] : buckets)
            if (Succeeded(hr)) hr = WriteStream(stg.p, NameBucketStreamName(bucket), bytes);
        return hr;
    }

    // The bytes of a text in the type written, with its terminator.
    std::string TextBytes(const std::string& utf8, ULONG keptType, ULONG writtenType) {
        if (writtenType == PT_UNICODE) {
            std::string text = keptType == PT_STRING8 ? AnsiToUtf8(utf8) : utf8;
            return Utf16ToBytes(Utf8ToUtf16(text)) + std::string(2, '\0');
        }
        return (keptType == PT_UNICODE ? Utf8ToAnsi(utf8) : utf8) + std::string(1, '\0');
    }

    // Every text, whatever type it is kept in, is written in this one type.
    ULONG TextType() const { return unicode ? PT_UNICODE : PT_STRING8; }

    // Appends one 16-byte entry per value after the given header: tag, flags, and 8 bytes holding
    // either the value itself or its size. The property stream is written last, and only when
    // every value stream before it succeeded.
    HRESULT Props(ole::IStorage* stg, const PropMap& props, std::string header) {
        std::string stream = std::move(header);
        HRESULT hr = S_OK;
        for (const auto& [keptId, v] : props) {
            if (Failed(hr)) break;
            ULONG id = keptId;
            if (id >= FIRST_NAMED_PROP_ID) {
                auto it = fileIds.find(id);
                // A named property without a file id (db had no name for it) gets neither an entry
                // nor a stream.
                if (it == fileIds.end()) continue;
                id = it->second;
            }
            ULONG type = v.type;
            std::uint64_t inline_ = 0;
            switch (v.type) {
            case PT_SHORT: inline_ = static_cast<std::uint16_t>(v.i); break;
            case PT_LONG: inline_ = static_cast<std::uint32_t>(v.i); break;
            case PT_BOOLEAN: inline_ = v.i ? 1 : 0; break;
            case PT_FLOAT: {
                float f = static_cast<float>(v.d);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                inline_ = bits;
                break;
            }
            case PT_DOUBLE:
            case PT_APPTIME: std::memcpy(&inline_, &v.d, 8); break;
            case PT_CURRENCY:
            case PT_I8:
            case PT_SYSTIME: inline_ = static_cast<std::uint64_t>(v.i); break;
            case PT_STRING8:
            case PT_UNICODE: {
                type = TextType();
                std::string bytes = TextBytes(v.s, v.type, type);
                inline_ = bytes.size();
                // The entry states the size with the terminator, while the stream omits it. For
                // "Hi" as Unicode the entry says 6 and the stream holds 4, which ReadMsgFile's
                // reader accepts since it allows a stated size up to 2 past the stream.
                bytes.resize(bytes.size() - (type == PT_UNICODE ? 2 : 1));  // the stream leaves the terminator out
                hr = WriteStream(stg, ValueStreamName(PROP_TAG(type, id)), bytes);
                break;
            }
            case PT_BINARY:
            case PT_CLSID:
                inline_ = v.s.size();
                hr = WriteStream(stg, ValueStreamName(PROP_TAG(type, id)), v.s);
                break;
            // Four bytes per element; the entry states the byte count, so 3 numbers give 12.
            case PT_MV_LONG: {
                std::string bytes;
                for (auto n : v.mvi) PutLe32(bytes, static_cast<std::uint32_t>(n));
                inline_ = bytes.size();
                hr = WriteStream(stg, ValueStreamName(PROP_TAG(type, id)), bytes);
                break;
            }
            // Each element gets its own stream, suffixed with its index in hex. Lengths take 4
            // bytes each for texts and 8 for binaries (length then zero), matching the step the
            // reader uses. Text elements keep their terminator in the stream; the reader strips
            // trailing nulls. For example, three binaries state 24.
            case PT_MV_STRING8:
            case PT_MV_UNICODE:
            case PT_MV_BINARY: {
                if (v.type != PT_MV_BINARY) type = MV_FLAG | TextType();
                std::string lengths;
                for (size_t k = 0; k < v.mvs.size() && Succeeded(hr); ++k) {
                    std::string bytes = v.type == PT_MV_BINARY ? v.mvs[k] : TextBytes(v.mvs[k], v.type & ~MV_FLAG, type & ~MV_FLAG);
                    PutLe32(lengths, static_cast<std::uint32_t>(bytes.size()));
                    if (v.type == PT_MV_BINARY) PutLe32(lengths, 0);
                    char suffix[24];  // "-" and up to 16 hex digits
                    std::snprintf(suffix, sizeof suffix, "-%08zX", k);
                    hr = WriteStream(stg, ValueStreamName(PROP_TAG(type, id)) + suffix, bytes);
                }
                inline_ = lengths.size();
                if (Succeeded(hr)) hr = WriteStream(stg, ValueStreamName(PROP_TAG(type, id)), lengths);
                break;
            }
            case PT_MV_SHORT:
            case PT_MV_FLOAT:
            case PT_MV_DOUBLE:
            case PT_MV_CURRENCY:
            case PT_MV_APPTIME:
            case PT_MV_SYSTIME:
            case PT_MV_CLSID:
            case PT_MV_I8: {
                // The elements one after another in one stream.
                std::string bytes;
                // An element whose size differs from the type's width is dropped, which keeps the
                // stream a whole multiple of the width the reader splits it by.
                for (const auto& piece : v.mvs)
                    if (piece.size() == FixedMultiWidth(v.type)) bytes += piece;
                inline_ = bytes.size();
                hr = WriteStream(stg, ValueStreamName(PROP_TAG(type, id)), bytes);
                break;
            }
            // No stream is written; the marker tells a reader the value lives in a storage beside
            // the property stream.
            case PT_OBJECT: inline_ = 0xFFFFFFFF; break;  // the storage beside the stream
            // Any other type gets no entry at all.
            default: continue;  // nothing a .msg file can hold
            }
            PutLe32(stream, PROP_TAG(type, id));
            PutLe32(stream, PROPATTR_READABLE | PROPATTR_WRITABLE);
            PutLe64(stream, inline_);
        }
        return Succeeded(hr) ? WriteStream(stg, kProperties, stream) : hr;
    }

    // The header is 8 zero bytes, then the recipient and attachment counts twice, giving 24 bytes
    // (kEmbeddedHeader). The top-level message adds 8 more zero bytes, giving 32 (kTopHeader).
    HRESULT Message(ole::IStorage* stg, const MessageData& m, bool top) {
        std::string header(8, '\0');
        PutLe32(header, static_cast<std::uint32_t>(m.recipients.size()));
        PutLe32(header, static_cast<std::uint32_t>(m.attachments.size()));
        PutLe32(header, static_cast<std::uint32_t>(m.recipients.size()));
        PutLe32(header, static_cast<std::uint32_t>(m.attachments.size()));
        if (top) header.append(8, '\0');
        HRESULT hr = Props(stg, m.props, header);
        // Storages are numbered by position in 8 hex digits, so the eleventh recipient is named
        // with the prefix followed by 0000000A.
        for (size_t k = 0; k < m.recipients.size() && Succeeded(hr); ++k) {
            OleRef<ole::IStorage> sub;
            hr = Check(stg->CreateStorage(ElementName(kRecipPrefix, static_cast<std::uint32_t>(k)), ole::STGM_READWRITE, &sub.p));
            if (Succeeded(hr)) hr = Props(sub.p, m.recipients[k], std::string(kSubHeader, '\0'));
        }
        for (size_t k = 0; k < m.attachments.size() && Succeeded(hr); ++k) {
            const AttachmentData& a = m.attachments[k];
            OleRef<ole::IStorage> sub;
            hr = Check(stg->CreateStorage(ElementName(kAttachPrefix, static_cast<std::uint32_t>(k)), ole::STGM_READWRITE, &sub.p));
            if (Failed(hr)) break;
            // A copy, so that replacing PR_ATTACH_DATA_OBJ with the storage marker leaves the
            // attachment's kept data unchanged.
            PropMap props = a.props;
            // An OLE object held as a compound file goes into a storage of its own.
            OleRef<ole::IStorage> object;
            auto data = props.find(PROP_ID(PR_ATTACH_DATA_OBJ));
            auto method = props.find(PROP_ID(PR_ATTACH_METHOD));
            // Data that is no compound file stays a binary value.
            if (!a.embedded && method != props.end() && method->second.i == ATTACH_OLE && data != props.end() &&
                data->second.type == PT_BINARY)
                ole::StgOpenStorageOnBytes(data->second.s, &object.p);
            // Both an embedded message and an OLE object that opened as a compound file are stated
            // as an object held in the kEmbedded storage.
            if (a.embedded || object.p) props[PROP_ID(PR_ATTACH_DATA_OBJ)] = Value::Long(0xFFFFFFFF, PT_OBJECT);
            hr = Props(sub.p, props, std::string(kSubHeader, '\0'));
            // The OLE object's compound file is copied whole, the reverse of StorageToBytes on the
            // read side.
            if (Succeeded(hr) && object.p) {
                OleRef<ole::IStorage> inner;
                hr = Check(sub.p->CreateStorage(kEmbedded, ole::STGM_READWRITE, &inner.p));
                if (Succeeded(hr)) hr = Check(ole::CopyStorage(object.p, inner.p));
            }
            // The embedded message's storage gets the mail message class and is written with the
            // 24-byte header because top is false.
            if (Succeeded(hr) && a.embedded) {
                OleRef<ole::IStorage> inner;
                hr = Check(sub.p->CreateStorage(kEmbedded, ole::STGM_READWRITE, &inner.p));
                if (Succeeded(hr)) hr = Check(inner.p->SetClass(reinterpret_cast<const ole::CLSID&>(CLSID_MailMessage)));
                if (Succeeded(hr)) hr = Message(inner.p, *a.embedded, false);
            }
        }
        return hr;
    }
};

}  // namespace

// Names are collected over the whole tree first, then the root class, the name map and the message
// are written in that order. Nothing is committed here; on failure the streams already written
// stay in root.
HRESULT WriteMsgFile(const MessageData& data, StoreDb& db, bool unicode, ole::IStorage* root) {
    if (!root) return MAPI_E_INVALID_PARAMETER;
    Writer writer{db, unicode, {}, {}};
    writer.CollectNames(data);
    HRESULT hr = Check(root->SetClass(reinterpret_cast<const ole::CLSID&>(CLSID_MailMessage)));
    if (Succeeded(hr)) hr = writer.WriteNames(root);
    if (Succeeded(hr)) hr = writer.Message(root, data, true);
    return hr;
}

}  // namespace mapi
