#include "oe_item_keys.h"

#include "velcore.h"

#include "oeapi/oeapi_source.h"

namespace {

constexpr std::string_view kKeyField = "X-Velmora-Item-Key: ";
// The field, a key of 32 hexadecimal digits and the line end fit.
constexpr oeapi::LONG kHeadLength = 64;

}  // namespace

std::string ItemKeyHeader(std::string_view key) { return std::string(kKeyField) + std::string(key); }

namespace {

// The key the message's first line names; empty when it names none.
std::string KeyOf(oeapi::IMessage* message) {
    com::Bstr head;
    std::string bytes;
    if (message->GetSource(kHeadLength, &head.p) != com::S_OK || !oeapi::AppendSourceBytes(head.p, &bytes) ||
        bytes.compare(0, kKeyField.size(), kKeyField) != 0)
        return {};
    const size_t end = bytes.find_first_of("\r\n", kKeyField.size());
    return end == std::string::npos ? std::string() : bytes.substr(kKeyField.size(), end - kKeyField.size());
}

}  // namespace

bool FolderItemKeys::Load(oeapi::IFolder* folder) {
    keys_.clear();
    twice_.clear();
    // The writer commits a message's copy right after the message and then
    // deletes the message: a job that died between the two left the pair
    // next to each other, and the first of them goes now.
    com::Ref<oeapi::IMessage> previous, message;
    std::string previousKey;
    com::HRESULT hr = folder->GetFirstMessage(&message.p);
    for (; hr == com::S_OK && message; hr = folder->GetNextMessage(&message.p)) {
        std::string key = KeyOf(message.p);
        oeapi::LONG done = 0;
        if (!key.empty() && key == previousKey && (com::Failed(previous->Delete(1, &done)) || !done)) {
            com_Log("VL Warning: item %s is in the target folder twice, and the first cannot be deleted", key.c_str());
            twice_.insert(key);
        }
        if (!key.empty()) keys_.insert(key);
        com::SafeRelease(previous.p);
        std::swap(previous.p, message.p);
        previousKey = std::move(key);
    }
    return !com::Failed(hr);
}
