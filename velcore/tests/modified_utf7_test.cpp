#include "velcore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Utf7Run {
    const char* text;
    const char* decoded;  // null: not a run, left unchanged
};

TEST(ModifiedUtf7, DecodesRunsAndRefusesWhatIsNotOne) {
    const Utf7Run runs[] = {
        {"AMQ", "\xC3\x84"},                               // U+00C4
        {"ZeVnLIqe", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},  // three units, nine bytes
        {"2D3fAA", "\xF0\x9F\x9C\x80"},                    // a surrogate pair
        {"AGEAYgBj", "abc"},
        {"", nullptr},
        {"AMQ=", nullptr},    // padding is not part of the alphabet
        {"AM/", nullptr},     // '/' is ',' here
        {"AMR", nullptr},     // left-over bits not zero
        {"AMQA", nullptr},    // six left-over bits: a cut unit
        {"2D0", nullptr},     // a high surrogate alone
        {"3AA", nullptr},     // a low surrogate alone
        {"AAA", nullptr},     // U+0000
    };
    for (const Utf7Run& run : runs) {
        char text[64];
        std::strcpy(text, run.text);
        const int decoded = decode_modified_ut7(text, sizeof text);
        EXPECT_EQ(decoded != 0, run.decoded != nullptr) << run.text;
        EXPECT_STREQ(text, run.decoded ? run.decoded : run.text) << run.text;
    }
}

TEST(ModifiedUtf7, ALongerResultThanTheRunMustFitTheBuffer) {
    char text[9] = "ZeVnLIqe";  // nine UTF-8 bytes from eight characters
    EXPECT_EQ(decode_modified_ut7(text, sizeof text), 0);
    EXPECT_STREQ(text, "ZeVnLIqe");
}

TEST(SystemDir, RelativePathsAreTheProgramDirectorys) {
    char exe[4096] = "";
    com_GetGlobal(GLOBAL_EXEDIR, exe, sizeof exe);
    char path[4096] = "zimbra.txt";
    com_AddSystemDir(path, sizeof path);
    EXPECT_EQ(std::string(path), std::string(exe) + "zimbra.txt");
    char absolute[64] = "/tmp/zimbra.txt";
    com_AddSystemDir(absolute, sizeof absolute);
    EXPECT_STREQ(absolute, "/tmp/zimbra.txt");
    char tight[4] = "a";
    com_AddSystemDir(tight, sizeof tight);
    EXPECT_STREQ(tight, "a");
}

int gAsked = 0;
int AnswerCancel(const char* title, const char* text) {
    ++gAsked;
    return std::strcmp(title, "T") == 0 && std::strcmp(text, "Q") == 0 ? ANSWER_CANCEL : ANSWER_YES;
}
int AnswerOddly(const char*, const char*) { return 7; }

TEST(Questions, NoAskerAnswersNoAndTheAskersAnswerIsHandedBack) {
    com_SetQuestionAsker(nullptr);
    EXPECT_EQ(com_AskQuestion("T", "Q"), ANSWER_NO);
    com_SetQuestionAsker(AnswerCancel);
    EXPECT_EQ(com_AskQuestion("T", "Q"), ANSWER_CANCEL);
    EXPECT_EQ(gAsked, 1);
    com_SetQuestionAsker(AnswerOddly);
    EXPECT_EQ(com_AskQuestion("T", "Q"), ANSWER_NO);
    com_SetQuestionAsker(nullptr);
}

}  // namespace
