// Bytes from the network, cut into chunks the input chooses, through the
// answer writer and then every reader of the laid-out answer.
#include "answer_readers.h"
#include "answer_writer.h"
#include "ews_base64.h"
#include "ews_dates.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Every input must run through without a crash; what each reader returns is ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the chunk sizes.
    unsigned state = data[0] | 1u;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;

    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    if (!out) return 0;
    AnswerLayout layout;
    layout.Begin(out);
    while (left > 0) {
        // One linear congruential step. The bits from 16 upward give a chunk size from 1 to 64,
        // cut down to what is left.
        state = state * 1103515245u + 12345u;
        size_t chunk = 1 + (state >> 16) % 64;
        if (chunk > left) chunk = left;
        layout.Write(bytes, chunk);
        bytes += chunk;
        left -= chunk;
    }
    std::fclose(out);
    const std::string answer(text, length);
    std::free(text);

    char value[64];
    for (const char* element : {"Subject", "DateTimeReceived", "Street", "MimeContent"}) {
        // Only a found element's text goes through the date parser and then the in-place base64
        // decoder, both on the same 64-byte buffer.
        if (GetElementText(answer.c_str(), element, value, sizeof value, nullptr)) {
            FILETIME date;
            ParseEwsDate(value, &date);
            DecodeBase64Text(value);
        }
        GetElementText(answer.c_str(), element, value, sizeof value, "Business");
    }
    // A null element name looks up an entry by its key alone.
    GetElementText(answer.c_str(), nullptr, value, sizeof value, "EmailAddress1");
    const char* cursor = answer.c_str();
    while (NextAnswerLine(&cursor, value, sizeof value) == 0) {
    }
    mdat* record = static_cast<mdat*>(std::calloc(1, sizeof(mdat)));
    if (record) ParseCategories(answer.c_str(), record);
    std::free(record);
    // RemoveElement writes into its text, so it gets a copy.
    std::string copy = answer;
    RemoveElement(copy.data(), "Body");
    // NextItemId reads from a FILE, so the answer's bytes are opened read-only as an in-memory
    // stream.
    if (FILE* file = fmemopen(const_cast<char*>(answer.data()), answer.size(), "rb")) {
        char id[64], key[64];
        while (NextItemId(file, id, sizeof id, key, sizeof key)) {
        }
        std::fclose(file);
    }
    return 0;
}
