/*
 * Decodes a record's 32-byte header: the stored bytes are detransposed into a plain copy, and each
 * field is read little-endian from its fixed offset.
 */
#include "cc_record_header.h"

#include "cc_chunks.h"
#include "cc_bytes.h"

CcRecordHeader ParseCcRecordHeader(const unsigned char* Stored) {
    unsigned char p[kCcHeaderSize + 1];
    DetransposeChunk(Stored, p, kCcHeaderSize);
    CcRecordHeader h;
    h.length = static_cast<int32_t>(ReadLe32(p));
    h.alen = static_cast<int16_t>(ReadLe16(p + 8));
    // A record counts as deleted only when the 16-bit word at offset 12 holds -1 (0xFFFF).
    h.deleted = static_cast<int16_t>(ReadLe16(p + 12)) == -1;
    h.day = p[18];
    h.month = p[19];
    h.year = p[20];
    h.minute = p[23];
    h.hour = p[24];
    h.descriptors = static_cast<int16_t>(ReadLe16(p + 28));
    h.reservedZero = p[27] == 0 && p[29] == 0 && p[31] == 0;
    return h;
}
