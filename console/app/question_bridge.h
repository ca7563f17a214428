// Questions a module asks through velcore, put to the person at the console
// by its prompter for as long as a QuestionBridge lives. A console that sets
// none, such as a command-line run, leaves velcore answering No.
#pragma once

#include "console_prompter.h"
#include "velcore_api.h"

class QuestionBridge {
public:
    // Hands velcore's question service an asker that puts each question to
    // prompter as a Yes/No/Cancel box.
    QuestionBridge(const VelcoreApi& velcore, ConsolePrompter& prompter);
    // Takes the asker back: later questions are answered No again.
    ~QuestionBridge();
    QuestionBridge(const QuestionBridge&) = delete;
    QuestionBridge& operator=(const QuestionBridge&) = delete;

private:
    const VelcoreApi& velcore_;
};
