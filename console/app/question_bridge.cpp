#include "question_bridge.h"

namespace {

// velcore's asker is a plain function: the prompter it speaks through is
// the one of the living bridge (the console has a single one).
ConsolePrompter* gPrompter = nullptr;

int AskPrompter(const char*, const char* Text) {
    // The console's question box carries the console's own title.
    if (!gPrompter) return ANSWER_NO;
    switch (gPrompter->AskYesNoCancel(Text)) {
        case ConfigurationPrompter::Answer::kYes: return ANSWER_YES;
        case ConfigurationPrompter::Answer::kCancel: return ANSWER_CANCEL;
        case ConfigurationPrompter::Answer::kNo: break;
    }
    return ANSWER_NO;
}

}  // namespace

QuestionBridge::QuestionBridge(const VelcoreApi& velcore, ConsolePrompter& prompter) : velcore_(velcore) {
    gPrompter = &prompter;
    velcore_.SetQuestionAsker(&AskPrompter);
}

QuestionBridge::~QuestionBridge() {
    velcore_.SetQuestionAsker(nullptr);
    gPrompter = nullptr;
}
