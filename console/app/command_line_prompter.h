// The prompter of a command-line run: no box is shown. Warnings go to the
// master log and to the error stream; questions and dialogs are answered as
// the console without windows answers them.
#pragma once

#include "headless_prompter.h"
#include "master_log.h"

class CommandLinePrompter : public HeadlessPrompter {
public:
    explicit CommandLinePrompter(MasterLog& log) : log_(log) {}

    void Warn(const std::string& message) override {
        LogMasterLine(log_, "VL Warning: %s", message.c_str());
        HeadlessPrompter::Warn(message);
    }

private:
    MasterLog& log_;
};
