// com_MsgIsDuplicate: an item's identity (ItemHash) and whether the job user
// migrated it before.
#include "active_job.h"
#include "filetime_ticks.h"
#include "item_hash.h"
#include "module.h"
#include "part_files.h"
#include "target_output.h"
#include "velcore.h"

#include <algorithm>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

void AddField(EVP_MD_CTX* ctx, const void* data, size_t size) {
    EVP_DigestUpdate(ctx, data, size);
    const char separator = '\x1f';  // keeps "ab"+"c" apart from "a"+"bc"
    EVP_DigestUpdate(ctx, &separator, 1);
}

void AddText(EVP_MD_CTX* ctx, const char* text) { AddField(ctx, text, strnlen(text, 4096)); }

void AddDate(EVP_MD_CTX* ctx, const FILETIME& date) {
    const uint64_t ticks = FileTimeTicks(date);
    AddField(ctx, &ticks, sizeof ticks);
}

// SHA-256 looked up once: an implicit look-up on every item costs more than
// hashing the item.
const EVP_MD* Sha256() {
    static const EVP_MD* const kSha256 = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return kSha256;
}

// The bytes of a mail's body as its reader gave it: its text and HTML parts.
long long BodySize(const mdat& r) {
    long long size = 0;
    for (int i = 0; i < r.nparts && i < MAX_PARTS; ++i)
        if (const mdat_part* p = r.PartList[i]; p && (p->PartType == PART_TEXT || p->PartType == PART_HTML))
            size += p->Len > 0 ? p->Len : 0;
    return size;
}

// A SHA-256 over an item's fields begins with its object type.
EVP_MD_CTX* StartItemHash(const mdat& r) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, Sha256(), nullptr);
    AddField(ctx, &r.ObjectType, sizeof r.ObjectType);
    return ctx;
}

// The first 16 bytes of the digest; the context is freed.
void FinishItemHash(EVP_MD_CTX* ctx, unsigned char (&out)[16]) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    std::memcpy(out, digest, sizeof out);
}

template <typename Fields>
void HashOf(Fields fields, const mdat& r, unsigned char (&out)[16]) {
    EVP_MD_CTX* ctx = StartItemHash(r);
    fields(ctx, r);
    FinishItemHash(ctx, out);
}

bool HasMessageId(const mdat& r) { return r.ObjectType == OBJ_MAIL && r.MessageId[0]; }

// The date an item is known by. A date the reader made up from the time of
// reading (a mail without one) does not go in: the same mail read again must
// give the same identity.
FILETIME IdentityDate(const mdat& r) { return r.DateDefaulted ? FILETIME{} : r.MsgDate; }

// What stores of migrated items written before held for a mail with a
// Message-ID: its fields with the size of its body, not its bytes.
void MailFieldsWithBodySize(EVP_MD_CTX* ctx, const mdat& r) {
    AddText(ctx, r.MessageId);
    AddDate(ctx, IdentityDate(r));
    AddText(ctx, r.SenderEmail);
    AddText(ctx, r.Subject);
    const long long body = BodySize(r);
    AddField(ctx, &body, sizeof body);
}

// What stores of migrated items written before held for a mail with a
// Message-ID: the Message-ID alone.
void MessageIdOnly(EVP_MD_CTX* ctx, const mdat& r) { AddText(ctx, r.MessageId); }

void OtherFields(EVP_MD_CTX* ctx, const mdat& r) {
    AddText(ctx, r.UNID);
    AddText(ctx, r.Subject);
    AddText(ctx, r.SenderEmail);
    AddDate(ctx, IdentityDate(r));
    AddText(ctx, r.ApptTitle);
    AddDate(ctx, r.StartDate);
    AddDate(ctx, r.EndDate);
    AddText(ctx, r.FirstName);
    AddText(ctx, r.LastName);
    AddText(ctx, r.Email);
}

// Each part of a mail: its kind, name, size and the bytes of its part file,
// read in blocks. A part whose file is not there (a reader asking before it
// wrote the parts) goes in by kind, name and size. The parts go into each
// of the digests given, so that they are read once for all of them.
void AddParts(std::initializer_list<EVP_MD_CTX*> ctxs, const mdat& r, const char* workDir) {
    std::string path;
    std::unique_ptr<char[]> block;
    constexpr size_t kBlock = 64 * 1024;
    for (int i = 0; i < r.nparts && i < MAX_PARTS; ++i) {
        const mdat_part* p = r.PartList[i];
        if (!p) continue;
        for (EVP_MD_CTX* ctx : ctxs) {
            AddField(ctx, &p->PartType, sizeof p->PartType);
            AddText(ctx, p->PartName);
            AddField(ctx, &p->Len, sizeof p->Len);
        }
        if (!workDir || !*workDir) continue;
        velcore::AssignPartFilePath(path, workDir, r.Gen, i);
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) continue;
        if (!block) block = std::make_unique<char[]>(kBlock);
        for (size_t got; (got = std::fread(block.get(), 1, kBlock, in)) > 0;)
            for (EVP_MD_CTX* ctx : ctxs) EVP_DigestUpdate(ctx, block.get(), got);
        std::fclose(in);
        for (EVP_MD_CTX* ctx : ctxs) AddField(ctx, "", 0);
    }
}

// The first 16 bytes of a SHA-256 over the fields that tell one item from
// another. A mail without a Message-ID is told apart by its parts too: mails
// with the same sender, subject and date but another body or attachment
// are other mails.
void MailWithoutMessageId(const mdat& r, const char* workDir, unsigned char (&out)[16]) {
    EVP_MD_CTX* ctx = StartItemHash(r);
    OtherFields(ctx, r);
    AddParts({ctx}, r, workDir);
    FinishItemHash(ctx, out);
}

std::string Hex16(const unsigned char* bytes) {
    char text[33];
    com_HexString(bytes, text, sizeof text, 16, 0);
    return text;
}

// A mail with a Message-ID: two mails may share one (a client that reuses
// it, a corrected resend with another body of the same size), so the fields
// that tell them apart go in with it, and its parts with their bytes. The
// identity such a mail had while its reader passed no Message-ID on is made
// in the same reading of its parts and returned.
std::string MailWithMessageId(const mdat& r, const char* workDir, unsigned char (&out)[16]) {
    EVP_MD_CTX* ctx = StartItemHash(r);
    AddText(ctx, r.MessageId);
    AddDate(ctx, IdentityDate(r));
    AddText(ctx, r.SenderEmail);
    AddText(ctx, r.Subject);
    EVP_MD_CTX* withoutId = StartItemHash(r);
    OtherFields(withoutId, r);
    AddParts({ctx, withoutId}, r, workDir);
    FinishItemHash(ctx, out);
    unsigned char earlier[16];
    FinishItemHash(withoutId, earlier);
    return Hex16(earlier);
}

// Fills the item's identity. Of a mail with a Message-ID, returns the
// identity it had without one (an entry an earlier store may hold).
std::string FillItemHash(mdat* r, const char* workDir) {
    if (HasMessageId(*r)) return MailWithMessageId(*r, workDir, r->ItemHash);
    if (r->ObjectType != OBJ_MAIL) HashOf(OtherFields, *r, r->ItemHash);
    else MailWithoutMessageId(*r, workDir, r->ItemHash);
    return {};
}

// The entries an earlier store may hold for a mail, as text: of a mail with
// a Message-ID, its fields with its body's size, the Message-ID alone, and
// the identity it had while its reader passed no Message-ID on (a reader
// that gives it now: the PST reader without /D27 gave none; FillItemHash
// made it); of one without, its fields without its parts.
std::vector<std::string> EarlierMailEntries(const mdat& r, const std::string& withoutMessageId) {
    unsigned char hash[16];
    if (!HasMessageId(r)) {
        HashOf(OtherFields, r, hash);
        return {Hex16(hash)};
    }
    std::vector<std::string> entries;
    HashOf(MailFieldsWithBodySize, r, hash);
    entries.push_back(Hex16(hash));
    HashOf(MessageIdOnly, r, hash);
    entries.push_back(Hex16(hash));
    entries.push_back(withoutMessageId);
    return entries;
}

// Whether the store holds the item: under its identity, or, for a mail,
// under an entry a store written before made of it. Such an entry counts
// for the first mail that asks with it, the one it named, and is rewritten
// under that mail's identity, so that another mail it also fitted is not
// taken for it.
bool Recorded(velcore::DuplicateStore& store, const std::string& folder, const std::string& item, const mdat& r,
              const std::string& withoutMessageId) {
    if (store.Contains(folder, item)) return true;
    if (r.ObjectType != OBJ_MAIL || item[0] == '#') return false;
    for (const std::string& earlier : EarlierMailEntries(r, withoutMessageId)) {
        if (!store.Contains(folder, earlier)) continue;
        if (!store.Replace(folder, earlier, item))
            com_Log("VL Warning: could not rewrite a migrated item of folder %s", folder.c_str());
        return true;
    }
    return false;
}

// The key a target keeps with an item: 32 hexadecimal digits of a SHA-256
// over the store's folder and item texts.
std::string ItemKey(const std::string& folder, const std::string& item) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, Sha256(), nullptr);
    AddField(ctx, folder.data(), folder.size());
    AddField(ctx, item.data(), item.size());
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    return Hex16(digest);
}

std::string LowerAscii(const char* text) {
    std::string lower(text, strnlen(text, 4096));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

extern "C" VELCORE_API int com_GetMeetingHash(const mdat* Record, char* Key, size_t KeyCap) {
    constexpr size_t kKeyBytes = 16;
    if (!Record || !Key || KeyCap < 2 * kKeyBytes + 1) return 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestInit_ex(ctx, Sha256(), nullptr);
    const std::string organizer = LowerAscii(Record->OrganizerEmail[0] ? Record->OrganizerEmail : Record->Organizer);
    AddText(ctx, organizer.c_str());
    AddText(ctx, Record->ApptTitle);
    AddDate(ctx, Record->StartDate);
    AddDate(ctx, Record->EndDate);
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    return static_cast<int>(com_HexString(digest, Key, KeyCap, kKeyBytes, 0));
}

extern "C" VELCORE_API int com_MsgIsDuplicate(mdat* Record, const char* WorkDir, int Code,
                                              const char* Key) {
    if (!Record) return 0;
    const std::string withoutMessageId = FillItemHash(Record, WorkDir);
    velcore::ActiveJob* a = velcore::CurrentJob();
    if (Code == DUP_HASH_ONLY || !a || !a->duplicates) return 0;

    const std::string folder = Key ? Key : "";
    // Readers that number their items ask by item number; the others by
    // hash. Recording (102) is velcore's own business: an item is recorded
    // only once its target holds it durably, so a reader's request to record
    // asks like 101 (and a reader numbering its items that reaches 102 still
    // learns whether the item was migrated).
    const std::string item = (Code == DUP_ASK || Code == DUP_RECORD || Code == DUP_LOOKUP || Code == DUP_MARK_NOW)
                                 ? ItemHashText(*Record)
                                 : std::string("#").append(std::to_string(Code));
    if (Recorded(*a->duplicates, folder, item, *Record, withoutMessageId)) return 1;
    // An item the target took and has not yet reported durable is recorded
    // at the flush point: the same item again is its duplicate, not a second
    // copy for the target.
    if (std::any_of(a->taken.begin(), a->taken.end(), [&](const velcore::ActiveJob::TakenItem& t) {
            return t.hasKey && t.duplicateFolder == folder && t.duplicateItem == item;
        }))
        return 1;
    if (Code == DUP_LOOKUP) return 0;
    if (Code == DUP_MARK_NOW) {
        if (!a->duplicates->Mark(folder, item)) velcore::StoreCouldNotRecord(*a, a->folder, 1);
        return 0;
    }
    a->hasPending = true;
    a->pendingFolder = folder;
    a->pendingItem = item;
    return 0;
}

extern "C" VEL_EXPORT int com_CurrentItemKey(char* Out, size_t OutCap) {
    if (!Out || OutCap == 0) return 0;
    Out[0] = '\0';
    const velcore::ActiveJob* a = velcore::CurrentJob();
    if (!a || !a->hasPending || OutCap <= 32) return 0;
    const std::string key = ItemKey(a->pendingFolder, a->pendingItem);
    std::memcpy(Out, key.c_str(), key.size() + 1);
    return 1;
}

extern "C" VEL_EXPORT int com_AnyItemKeyRecorded(const char* const* Keys, size_t Count) {
    const velcore::ActiveJob* a = velcore::CurrentJob();
    if (!Keys || Count == 0 || !a || !a->duplicates) return 0;
    std::unordered_set<std::string> wanted;
    for (size_t i = 0; i < Count; ++i)
        if (Keys[i]) wanted.insert(Keys[i]);
    return a->duplicates->Any([&](const std::string& folder, const std::string& item) {
        return wanted.count(ItemKey(folder, item)) != 0;
    });
}
