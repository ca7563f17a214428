// The console's answer to a module's question, or No where no one can be
// asked.
#include "velcore.h"

namespace {

QuestionAsker gAsker = nullptr;

}  // namespace

VELCORE_API void com_SetQuestionAsker(QuestionAsker Asker) { gAsker = Asker; }

VELCORE_API int com_AskQuestion(const char* Title, const char* Text) {
    if (!gAsker) return ANSWER_NO;
    const int answer = gAsker(Title ? Title : "", Text ? Text : "");
    return answer == ANSWER_YES || answer == ANSWER_CANCEL ? answer : ANSWER_NO;
}
