// Renders one large rich-text item to HTML through the walker: text runs,
// tables of three cells, and 200 bitmaps of 128 x 128 pixels saved as JPEG
// files. Prints the item's size, the time, megabytes per second and the peak
// memory. Run with 5 and 10 (megabytes): the rate should stay near equal
// (time linear in the size) and the peak memory should not grow with the
// item beyond the item itself (one bitmap's pixels at a time).
//
//   rich_text_html_bench [MEGABYTES] [BITMAPS]
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "high_water.h"
#include "notes/notes_cd_layout.h"
#include "notes/notes_rich_text.h"
#include "notes_bitmap_fixture.h"
#include "program_usage.h"
#include "rich_text_html.h"

using namespace notes;
namespace fs = std::filesystem;

namespace {

void Append(std::string& value, const std::string& record) {
    value += record;
    if (record.size() % 2) value += '\0';
}

std::string TextRun(const std::string& bytes) {
    return MakeCdRecord(SIG_CD_TEXT, {{"PointSize", 10}}, bytes);
}

// A paragraph of text and a table of three cells: about 1.5 KB.
void AppendTextAndTable(std::string& value, int n) {
    Append(value, MakeCdRecord(SIG_CD_PARAGRAPH, {}));
    std::string words;
    while (words.size() < 800) words += "Paragraph " + std::to_string(n) + " <with> & \"quoted\" words. ";
    Append(value, TextRun(words));
    Append(value, MakeCdRecord(SIG_CD_TABLEBEGIN, {}));
    for (int cell = 0; cell < 3; ++cell) {
        Append(value, MakeCdRecord(SIG_CD_TABLECELL, {}));
        Append(value, TextRun("cell " + std::to_string(cell) + " of row " + std::to_string(n) +
                              std::string(150, 'c')));
    }
    Append(value, MakeCdRecord(SIG_CD_TABLEEND, {}));
}

// A 128 x 128 8-bit bitmap of four colours in stripes, one segment per 32 rows.
void AppendBitmap(std::string& value, int n) {
    constexpr int kSide = 128;
    Append(value, BitmapHeader(kSide, kSide, 8, 8, 4));
    Append(value, BitmapTable(SIG_CD_COLORTABLE, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    for (int segment = 0; segment < 4; ++segment) {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < kSide; ++x) pixels.push_back(static_cast<std::uint8_t>((x / 8 + y + n) % 4));
        Append(value, BitmapSegment(EncodeBitmapCodes(pixels)));
    }
}

}  // namespace

const char* const kUsage = "usage: rich_text_html_bench [MEGABYTES [BITMAPS]]\nConverts MEGABYTES of Notes rich text (default 10) with BITMAPS pictures\n(default 200) to HTML and prints the time.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    const int bitmaps = argc > 2 ? std::atoi(argv[2]) : 200;
    const size_t size = megabytes * 1024 * 1024;
    std::string dir = (fs::temp_directory_path() / "rich-text-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    dir += "/";

    std::string value;
    value.reserve(size + 65536);
    const size_t bitmapEvery = bitmaps > 0 ? size / static_cast<size_t>(bitmaps) : size + 1;
    size_t nextBitmap = bitmapEvery / 2;
    int placed = 0;
    for (int n = 0; value.size() < size; ++n) {
        AppendTextAndTable(value, n);
        if (value.size() >= nextBitmap && placed < bitmaps) {
            AppendBitmap(value, placed++);
            nextBitmap += bitmapEvery;
        }
    }
    const long builtKb = HighWaterKb();

    std::FILE* out = std::fopen((dir + "body.htm").c_str(), "wb");
    if (!out) return 1;
    auto html = std::make_unique<RichTextHtml>();
    ResetHtmlMessage(*html, out, dir.c_str());
    ResetParagraphStyles(*html);
    const auto start = std::chrono::steady_clock::now();
    const STATUS walked = RichTextEnumerate(value.data(), static_cast<DWORD>(value.size()), CDRecordToHtml, html.get());
    EndRichTextItem(*html);
    const bool closed = std::fclose(out) == 0;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    size_t images = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".jpg") ++images;
    const auto htmlSize = fs::file_size(dir + "body.htm");
    fs::remove_all(dir);
    std::printf("item %.1f MB, %d bitmaps: %.2f s, %.1f MB/s, html %.1f MB, %zu JPEG files, "
                "peak memory %ld kB (%ld kB with the item built)\n",
                value.size() / 1048576.0, placed, seconds, value.size() / 1048576.0 / seconds, htmlSize / 1048576.0,
                images, HighWaterKb(), builtKb);
    return walked == NOERROR && closed && !html->writeFailed && images == static_cast<size_t>(placed) ? 0 : 1;
}
