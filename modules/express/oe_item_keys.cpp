#include "oe_item_keys.h"

#include "oeapi/oeapi_source.h"

namespace {

constexpr std::string_view kKeyField = "X-Velmora-Item-Key: ";
// The field, a key of 32 hexadecimal digits and the line end fit.
constexpr oeapi::LONG kHeadLength = 64;

}  // namespace

std::string ItemKeyHeader(std::string_view key) { return std::string(kKeyField) + std::string(key); }

bool FolderItemKeys::Load(oeapi::IFolder* folder) {
    keys_.clear();
    com::Ref<oeapi::IMessage> message;
    com::HRESULT hr = folder->GetFirstMessage(&message.p);
    for (; hr == com::S_OK && message; hr = folder->GetNextMessage(&message.p)) {
        com::Bstr head;
        std::string bytes;
        if (message->GetSource(kHeadLength, &head.p) == com::S_OK && oeapi::AppendSourceBytes(head.p, &bytes) &&
            bytes.compare(0, kKeyField.size(), kKeyField) == 0) {
            const size_t end = bytes.find_first_of("\r\n", kKeyField.size());
            if (end != std::string::npos) keys_.insert(bytes.substr(kKeyField.size(), end - kKeyField.size()));
        }
        com::SafeRelease(message.p);
    }
    return !com::Failed(hr);
}
