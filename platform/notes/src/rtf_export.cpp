// "ExportRTF": a file of records as an RTF document. Text runs keep their
// face, size, colour and attributes; paragraphs become \par; the cells of a
// table row are gathered and written as one row; URL hotspots become
// HYPERLINK fields.
#include <cstdio>
#include <string>
#include <vector>

#include "cd_file_reader.h"
#include "notes/notes_cd_layout.h"
#include "notes/notes_cd_palette.h"
#include "notes/notes_client_libraries.h"
#include "notes/notes_lmbcs.h"
#include "notes/notes_rich_text.h"
#include "runtime.h"

namespace notes {
namespace {

constexpr const char* kFaces[] = {"Times New Roman", "Helvetica", "Monotype Sans WT", "Arial", "Courier New",
                                  "Helvetica"};

std::string Preamble() {
    std::string text = "{\\rtf1 \\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl";
    for (size_t i = 0; i < std::size(kFaces); ++i)
        text += "{\\f" + std::to_string(i) + "\\fnil " + kFaces[i] + ";}";
    text += "}{\\colortbl;";
    for (unsigned i = 0; i < kCdPaletteSize; ++i) {
        std::uint32_t c = kCdPalette[i];
        text += "\\red" + std::to_string(c >> 16 & 0xFF) + "\\green" + std::to_string(c >> 8 & 0xFF) + "\\blue" +
                std::to_string(c & 0xFF) + ";";
    }
    return text + "}\n";
}

// LMBCS text with RTF escapes; a NUL is a line break.
void AppendRtfText(std::string_view lmbcs, std::string* out) {
    std::u16string utf16;
    if (!LmbcsToUtf16(lmbcs, &utf16)) utf16.assign(lmbcs.begin(), lmbcs.end());
    for (char16_t c : utf16) {
        if (c == 0) *out += "\\line ";
        else if (c == '\t') *out += "\\tab ";
        else if (c == '\\' || c == '{' || c == '}') *out += '\\', *out += static_cast<char>(c);
        else if (c >= 0x20 && c < 0x80) *out += static_cast<char>(c);
        else if (c >= 0x80) {
            // The Unicode character, then for readers without Unicode the
            // same character of the document's code page where it has one.
            *out += "\\u" + std::to_string(static_cast<std::int16_t>(c));
            if (c >= 0xA0 && c <= 0xFF) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned>(c));
                *out += hex;
            } else {
                *out += '?';
            }
        }
    }
}

class RtfWriter {
public:
    explicit RtfWriter(std::FILE* out) : out_(out) {}

    bool Take(WORD type, const std::string& record) {
        CDFIELDS f;
        bool read = StoredRecordRead(record.data(), static_cast<DWORD>(record.size()), type, &f) == NOERROR;
        switch (type) {
        case SIG_CD_PARAGRAPH:
            if (inTable_ ? cellHasParagraph_ : anyParagraph_) Text() += "\\par\n";
            (inTable_ ? cellHasParagraph_ : anyParagraph_) = true;
            break;
        case SIG_CD_TEXT:
        case SIG_CD_TEXT2:
            if (read && f.VariableLength) Run(f);
            break;
        case SIG_CD_TABLEBEGIN:
            inTable_ = true;
            row_ = -1;
            break;
        case SIG_CD_TABLECELL:
            if (read && inTable_) Cell(f);
            break;
        case SIG_CD_TABLEEND:
            EndRow();
            inTable_ = false;
            Text() += "\\pard ";
            break;
        case SIG_CD_HOTSPOTBEGIN:
        case SIG_CD_V4HOTSPOTBEGIN:
            if (read) LinkBegin(f);
            break;
        case SIG_CD_HOTSPOTEND:
        case SIG_CD_V4HOTSPOTEND:
            if (linkOpen_) Text() += "}}";
            linkOpen_ = false;
            break;
        default:
            break;
        }
        return Flush();
    }

    bool Finish() {
        if (linkOpen_) Text() += "}}";
        EndRow();
        body_ += "}\n";
        return Flush();
    }

private:
    std::string& Text() { return inTable_ && row_ >= 0 ? rowText_ : body_; }

    void Run(const CDFIELDS& f) {
        DWORD face = CdFieldValue(&f, "Face"), attrib = CdFieldValue(&f, "Attrib");
        std::string& t = Text();
        t += "{\\f" + std::to_string(face < std::size(kFaces) ? face : 0);
        t += "\\fs" + std::to_string(CdFieldValue(&f, "PointSize") * 2);
        DWORD colour = CdFieldValue(&f, "Color");
        t += "\\cf" + std::to_string((colour < kCdPaletteSize ? colour : 0) + 1);
        if (attrib & 1) t += "\\b";
        if (attrib & 2) t += "\\i";
        if (attrib & 4) t += "\\ul";
        if (attrib & 8) t += "\\strike";
        t += ' ';
        AppendRtfText(std::string_view(f.Variable, f.VariableLength), &t);
        t += '}';
    }

    void Cell(const CDFIELDS& f) {
        int row = static_cast<int>(CdFieldValue(&f, "Row"));
        if (row != row_) {
            EndRow();
            row_ = row;
        } else {
            rowText_ += "\\cell ";
        }
        DWORD left = CdFieldValue(&f, "LeftMargin"), right = CdFieldValue(&f, "RightMargin");
        cellRight_ += right > left ? static_cast<int>(right - left) : 1440;
        cellEdges_.push_back(cellRight_);
        rowText_ += "\\pard\\intbl ";
        cellHasParagraph_ = false;
    }

    void EndRow() {
        if (row_ < 0) return;
        body_ += "\\trowd\\trgaph108";
        for (int edge : cellEdges_) body_ += "\\cellx" + std::to_string(edge);
        body_ += "\n" + rowText_ + "\\cell\\row\n";
        rowText_.clear();
        cellEdges_.clear();
        cellRight_ = 0;
        row_ = -1;
    }

    void LinkBegin(const CDFIELDS& f) {
        DWORD kind = CdFieldValue(&f, "Type");
        if (kind != kHotspotUrl && kind != kHotspotLink) return;
        std::string_view data(f.Variable, std::min<DWORD>(f.VariableLength, CdFieldValue(&f, "DataLength")));
        std::string url(data.substr(0, data.find('\0')));
        std::string& t = Text();
        t += "{\\field{\\*\\fldinst HYPERLINK \"";
        for (char c : url)
            if (c != '"' && static_cast<unsigned char>(c) >= 0x20) AppendRtfText(std::string_view(&c, 1), &t);
        t += "\"}{\\fldrslt ";
        linkOpen_ = true;
    }

    bool Flush() {
        if (body_.empty()) return true;
        bool ok = std::fwrite(body_.data(), 1, body_.size(), out_) == body_.size();
        body_.clear();
        return ok;
    }

    std::FILE* out_;
    std::string body_ = Preamble();
    std::string rowText_;
    std::vector<int> cellEdges_;
    int cellRight_ = 0;
    int row_ = -1;
    bool inTable_ = false;
    bool anyParagraph_ = false;
    bool cellHasParagraph_ = false;
    bool linkOpen_ = false;
};

}  // namespace

STATUS ExportRTF(const char* cdPath, void*, const char* rtfPath) {
    if (!ClientStarted()) return ERR_NOT_INITIALIZED;
    if (!cdPath || !rtfPath) return ERR_INVALID;
    std::FILE* in = std::fopen(cdPath, "rb");
    if (!in) return ERR_NO_SUCH_FILE;
    std::FILE* out = std::fopen(rtfPath, "wb");
    if (!out) {
        std::fclose(in);
        return ERR_CANT_CREATE;
    }
    STATUS status = NOERROR;
    try {
        RtfWriter writer(out);
        CdFileReader reader(in);
        CdRecordHeader header;
        std::string record;
        CdFileReader::Result r = CdFileReader::Result::End;
        while (!status && (r = reader.Next(&header, &record)) == CdFileReader::Result::Record)
            if (!writer.Take(header.type, record)) status = ERR_CANT_CREATE;
        if (!status && r == CdFileReader::Result::Broken) status = ERR_BAD_RICH_TEXT;
        if (!status && !writer.Finish()) status = ERR_CANT_CREATE;
    } catch (const std::bad_alloc&) {
        status = ERR_NO_MEMORY;
    }
    std::fclose(in);
    if (std::fclose(out) != 0 && !status) status = ERR_CANT_CREATE;
    if (status) std::remove(rtfPath);
    return status;
}

}  // namespace notes
