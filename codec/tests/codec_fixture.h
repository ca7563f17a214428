// A work directory with records and their part files for the writers' tests,
// and the writer options put back to their defaults around each test.
#pragma once

#include "codec_options.h"
#include "temp_dir.h"
#include "velcore.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Base for the writer tests. It owns every record NewRecord hands out, frees them in TearDown, and
// resets the global writer options both before and after each test, so a setting changed in one
// test does not carry into the next.
class CodecFixture : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ResetWriterOptions();
    }
    void TearDown() override {
        // Records are released while the temporary directory still exists, because the base
        // class's TearDown runs only after this loop.
        for (auto& Record : Records_) com_Deallocate_All(Record.get(), Dir().c_str());
        ResetWriterOptions();
        TempDirTest::TearDown();
    }

    static void ResetWriterOptions() {
        CodecVariant = VARIANT_MAIN;
        gKeepRawRfc = gIncludeHeaders = gHeadersFromPart = gGroupRecipLines = 0;
        gHexMessageId = gHtmlAsBase64 = gHeadersOnly = gWriteAllParts = 0;
        gBase64LineBreaks = 1;
        gBase64LfOnly = 0;
        gVCalWrapper = gUtcTimes = 1;
        gOracleExtras = gEmbedCalAttach = gCalUtf8 = 0;
        gVCalFile = nullptr;
        gCalNotesBuf = nullptr;
    }

    // A cleared record owned by the fixture.
    mdat* NewRecord() {
        Records_.push_back(std::make_unique<mdat>());
        mdat* Record = Records_.back().get();
        // Zeroes the whole record, so nparts, nrecip and Gen start at 0. Gen is what PartPath puts
        // into file names.
        memset(Record, 0, sizeof *Record);
        return Record;
    }

    // A part with its part file holding Content.
    mdat_part* AddPart(mdat* Record, int Type, const char* Name, const std::string& Content,
                       const char* ContentId = "") {
        mdat_part* Part = com_AllocPart(Record);
        Part->PartType = Type;
        com_strncpy(Part->PartName, Name, sizeof Part->PartName - 1);
        com_strncpy(Part->ContentId, ContentId, sizeof Part->ContentId - 1);
        // The part file is written under index nparts before the count goes up, so the file name
        // matches the new part's index.
        Part->Len = static_cast<int>(Content.size());
        WriteFile(PartPath(Record, Record->nparts), Content);
        ++Record->nparts;
        return Part;
    }

    mdat_recip* AddRecip(mdat* Record, int Type, const char* Name, const char* Email, int Status = 0) {
        mdat_recip* Recip = com_AllocRecip(Record);
        Recip->RecipType = Type;
        Recip->RecipStatus = Status;
        com_strncpy(Recip->RecipName, Name, sizeof Recip->RecipName - 1);
        com_strncpy(Recip->RecipEmail, Email, sizeof Recip->RecipEmail - 1);
        ++Record->nrecip;
        return Recip;
    }

    std::string PartPath(const mdat* Record, int Index) const {
        char Path[1024];
        // For example, Gen 0 and index 1 give PRT00001.TMP inside Dir().
        snprintf(Path, sizeof Path, "%sPRT%03d%02d.TMP", Dir().c_str(), Record->Gen, Index);
        return Path;
    }

    // What Writer puts into a stream.
    template <typename WriterFn>
    static std::string Capture(WriterFn Writer) {
        char* Data = nullptr;
        size_t Size = 0;
        // open_memstream collects everything Writer writes. Data and Size are valid only after
        // fclose, which is why the string is built after closing the stream and the buffer is
        // freed afterwards.
        FILE* Out = open_memstream(&Data, &Size);
        Writer(Out);
        fclose(Out);
        std::string Text(Data, Size);
        free(Data);
        return Text;
    }

    static size_t Count(const std::string& Text, const std::string& Part) {
        size_t N = 0;
        // Searching again from At + 1 also counts overlapping matches, so "aa" is found twice in
        // "aaa".
        for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
        return N;
    }

private:
    std::vector<std::unique_ptr<mdat>> Records_;
};
