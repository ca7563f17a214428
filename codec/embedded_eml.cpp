// ParseEmbeddedEml: an attached mailbox-style .eml file becomes a nested
// message; ParseCarriedMessage: the message an item carries, read whole.
#include "rfc822_reader.h"

#include "codec_options.h"
#include "reader_text.h"
#include "velcore.h"

#include <cstring>
#include <utility>

// Parts whose name holds ".EML" are opened from the work directory. One is parsed as a nested
// message only when its first header line starts with the variant's separator. A file that cannot
// be opened ends the walk at once, leaving later parts unexamined; the answer is 0 on every path.
int ParseEmbeddedEml(mdat* Record, const char* WorkDir) {
    const char* separator = MessageSeparator();
    for (int i = 0; i < Record->nparts; ++i) {
        mdat_part* part = Record->PartList[i];
        if (!com_FindNoCase(part->PartName, ".EML", 0)) continue;
        FILE* file = std::fopen(PartFilePath(WorkDir, Record->Gen, i).c_str(), "rb");
        if (!file) return 0;
        // SeekLine also clears any owed empty line kept for this FILE pointer, so the first read
        // starts clean at offset 0.
        SeekLine(file, 0);
        if (ReadHeaderLine(file, nullptr, 0, 0) == 0 && std::strncmp(gLineBuf, separator, std::strlen(separator)) == 0) {
            if (mdat* nested = com_AllocSubMsg(Record, i)) {
                part->PartType = PART_MESSAGE;
                Parse_RFC822_Msg(file, nested, WorkDir, "", 0);
                --gNestDepth;
            }
        }
        std::fclose(file);
    }
    return 0;
}

int ParseCarriedMessage(FILE* In, mdat* Record, const char* WorkDir) {
    // Subject logging and the raw copy are switched off for this one top-level parse and restored
    // afterwards, whatever the parse answers.
    const int logSubject = std::exchange(gLogSubject, 0);
    const int keepRaw = std::exchange(gKeepRawRfc, 0);
    const int result = Parse_RFC822_Msg(In, Record, WorkDir, "", 1);
    gLogSubject = logSubject;
    gKeepRawRfc = keepRaw;
    return result;
}
