// The readers of outside bytes on arbitrary input: notes.ini, ID files and
// item values (lists, times, attachment records, LMBCS texts). None reads
// outside its input, and what a list reader accepts writes back the same.
// The first byte chooses the reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "notes/notes_attachment_info.h"
#include "notes/notes_id_file.h"
#include "notes/notes_item_values.h"
#include "notes/notes_lmbcs.h"
#include "notes_ini.h"
#include "text_buffer.h"
#include "view_rule.h"

using namespace notes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        IniValues values = ParseNotesIni(input);
        for (const auto& [name, value] : values)
            if (name.empty() || name.find('\n') != std::string::npos || value.find('\n') != std::string::npos) std::abort();
        ParseViewRule(input);
        break;
    }
    case 1: {
        IdFile id;
        if (ParseIdFile(input, &id) && (id.user.empty() || (id.HasPassword() && id.iterations == 0))) std::abort();
        break;
    }
    case 2: {
        std::vector<std::string> entries;
        std::string again;
        if (ReadTextList(input, &entries) && (!MakeTextList(entries, &again) || again != input)) std::abort();
        std::vector<TIMEDATE> times;
        if (ReadTimeList(input, &times) && MakeTimeList(times).size() != input.size()) std::abort();
        std::vector<UNID> refs;
        ReadNoteRefs(input, &refs);
        AttachmentInfo info;
        if (ReadAttachmentInfo(input, &info) && MakeAttachmentInfo(info) != input) std::abort();
        break;
    }
    default: {
        std::string utf8;
        LmbcsToUtf8(input, &utf8);
        for (size_t max : {size_t{0}, input.size() / 2, input.size()})
            if (LmbcsPrefix(input, max) > max) std::abort();
        break;
    }
    }
    return 0;
}
