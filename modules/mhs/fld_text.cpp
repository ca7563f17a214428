#include "fld_text.h"

#include "field_text.h"
#include "fld_record.h"
#include "velcore.h"

#include <cstdio>
#include <algorithm>

void AddFldRecipient(mdat* Record, int Type, const std::string& Name, const std::string& Address,
                     int RecipLimit) {
    if (Record->nrecip >= RecipLimit) return;
    mdat_recip* r = com_AllocRecip(Record);
    if (!r) return;
    com_strncpy(r->RecipName, Name.c_str(), std::min<size_t>(120, sizeof r->RecipName - 1));
    com_strncpy(r->RecipEmail, Address.c_str(), sizeof r->RecipEmail - 1);
    r->RecipType = Type;
    ++Record->nrecip;
}

int SplitFldText(mdat* Record, const std::string& Source, const std::string& PartFile,
                 int RecipLimit) {
    std::FILE* out = std::fopen(PartFile.c_str(), "w");
    if (!out) return 1;
    std::FILE* in = std::fopen(Source.c_str(), "rb");
    if (!in) {
        std::fputs("[from Velmora Migrator: text is missing.]\n", out);
        std::fclose(out);
        com_Log("VL Error: missing text file: %s", Source.c_str());
        return 0;
    }
    char raw[kFldLineWidth];
    bool header = false, first = true;
    int type = RECIP_TO;
    while (std::fread(raw, 1, sizeof raw, in) == sizeof raw) {
        std::string line = FieldText(raw, sizeof raw);
        if (first) header = line.rfind("TO: ", 0) == 0 || line.rfind("CC: ", 0) == 0;
        first = false;
        if (header && line.empty()) {
            header = false;
            continue;
        }
        if (!header) {
            std::fprintf(out, "%s\n", line.c_str());
            continue;
        }
        if (line.rfind("TO: ", 0) == 0 || line.rfind("CC: ", 0) == 0) {
            type = line[0] == 'T' ? RECIP_TO : RECIP_CC;
            line.erase(0, 4);
        }
        line = line.substr(0, line.find(','));
        AddFldRecipient(Record, type, line, FldAddress(line), RecipLimit);
    }
    std::fclose(in);
    std::fclose(out);
    return 0;
}
