// com_MsgIsDuplicate: an item's identity (ItemHash) and whether the job user
// migrated it before.
#include "active_job.h"
#include "filetime_ticks.h"
#include "item_hash.h"
#include "velcore.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <string>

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

// The first 16 bytes of a SHA-256 over the fields that tell one item from
// another. The Message-ID alone identifies a mail item that has one.
void FillItemHash(mdat* r) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    AddField(ctx, &r->ObjectType, sizeof r->ObjectType);
    if (r->ObjectType == OBJ_MAIL && r->MessageId[0]) {
        AddText(ctx, r->MessageId);
    } else {
        AddText(ctx, r->UNID);
        AddText(ctx, r->Subject);
        AddText(ctx, r->SenderEmail);
        AddDate(ctx, r->MsgDate);
        AddText(ctx, r->ApptTitle);
        AddDate(ctx, r->StartDate);
        AddDate(ctx, r->EndDate);
        AddText(ctx, r->FirstName);
        AddText(ctx, r->LastName);
        AddText(ctx, r->Email);
    }
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    std::memcpy(r->ItemHash, digest, sizeof r->ItemHash);
}


}  // namespace

extern "C" VELCORE_API int com_MsgIsDuplicate(mdat* Record, const char* /*WorkDir*/, int Code,
                                              const char* Key) {
    if (!Record) return 0;
    FillItemHash(Record);
    velcore::ActiveJob* a = velcore::CurrentJob();
    if (Code == DUP_HASH_ONLY || !a || !a->duplicates) return 0;

    const std::string folder = Key ? Key : "";
    // Readers that number their items ask by item number; the others by hash.
    const std::string item = (Code == DUP_ASK || Code == DUP_RECORD) ? ItemHashText(*Record)
                                                                     : std::string("#").append(std::to_string(Code));
    if (Code == DUP_RECORD) {
        // Nonzero when the item was recorded before: a reader that numbers
        // its items and reaches number 102 asks with this code, and must
        // still learn that the item was migrated.
        if (a->duplicates->Contains(folder, item)) return 1;
        if (!a->duplicates->Mark(folder, item))
            com_Log("VL Warning: could not record a migrated item of folder %s", folder.c_str());
        return 0;
    }
    if (a->duplicates->Contains(folder, item)) return 1;
    a->hasPending = true;
    a->pendingFolder = folder;
    a->pendingItem = item;
    return 0;
}
