#include "item_routines.h"

#include "ews_session.h"

#include "reader_text.h"
#include "velcore.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kRecipTextMax = 250;
constexpr size_t kBodyCopyBlock = 8192;

}  // namespace

int WriteBodyElement(FILE* Request, mdat* Record, int PartType, const char* BodyType) {
    int index = -1;
    for (int i = 0; i < Record->nparts && index < 0; ++i)
        if (Record->PartList[i] && Record->PartList[i]->PartType == PartType) index = i;
    if (index < 0) return 0;
    char workDir[1024];
    com_GetGlobal(GLOBAL_WORKDIR, workDir, sizeof workDir);
    char path[1200];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, workDir, Record->Gen, index);
    FILE* part = std::fopen(path, "rb");
    if (!part) return 0;
    // A short text ("VIP", "on call") is a body too: only an empty file is none.
    if (fseeko(part, 0, SEEK_END) != 0 || ftello(part) <= 0 ||
        fseeko(part, 0, SEEK_SET) != 0) {
        std::fclose(part);
        return 0;
    }
    // Whatever stands between the tag and the section is body text too.
    bool ok = std::fprintf(Request, "<t:Body BodyType=\"%s\"><![CDATA[", BodyType) > 0;
    // A "]]>" inside the text would end the section early: it is split
    // across two sections, so the server reads the bytes unchanged.
    char block[kBodyCopyBlock];
    std::string out;
    int brackets = 0;
    size_t n;
    while (ok && (n = std::fread(block, 1, sizeof block, part)) > 0) {
        out.clear();
        for (size_t i = 0; i < n; ++i) {
            const char c = block[i];
            // XML carries no NUL and no other control character but tab and
            // line ends, not even in a CDATA section: the server would refuse
            // the whole item. A NUL is left out, the others become '?', as
            // in every other value of a request.
            if (c == '\0') continue;
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += '?';
                brackets = 0;
                continue;
            }
            if (c == '>' && brackets >= 2) out += "]]><![CDATA[";
            out += c;
            brackets = c == ']' ? brackets + 1 : 0;
        }
        ok = std::fwrite(out.data(), 1, out.size(), Request) == out.size();
    }
    ok = ok && !std::ferror(part);
    std::fclose(part);
    ok = ok && std::fputs("]]></t:Body>\n", Request) >= 0;
    return ok ? 1 : 0;
}

mdat* AddRecipient(mdat* Record, int RecipType, const char* Name, const char* Address,
                   int RecipStatus) {
    if (Record->nrecip >= MAX_RECIPS) return Record;
    mdat_recip* recip = com_AllocRecip(Record);
    if (!recip) return nullptr;
    recip->RecipType = RecipType & 0xFF;
    CopyField(recip->RecipName, sizeof recip->RecipName, Name ? Name : "", kRecipTextMax);
    CopyField(recip->RecipEmail, sizeof recip->RecipEmail, Address ? Address : "", kRecipTextMax);
    recip->RecipStatus = RecipStatus;
    if (RecipType == RECIP_ORGANIZER && Address && gOrigEWSUser == Address) Record->IsOrganizer = 1;
    ++Record->nrecip;
    return Record;
}

const char* ImportanceName(int Importance) {
    return Importance == IMPORTANCE_LOW ? "Low" : Importance == IMPORTANCE_HIGH ? "High" : "Normal";
}

int ImportanceOfName(const std::string& Name) {
    return Name == "Low" ? IMPORTANCE_LOW : Name == "High" ? IMPORTANCE_HIGH : IMPORTANCE_NORMAL;
}
