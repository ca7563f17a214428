// A prompter for tests: answers from a queue of expected prompts and fails
// the test on any prompt it was not told to expect, or when expected prompts
// remain unasked at the end.
#pragma once

#include "console_prompter.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

class ScriptedPrompter : public ConsolePrompter {
public:
    enum class Kind { kAskToSave, kAskToOverwrite, kWarn, kInform, kConfirm, kChooseFile, kChooseDirectory,
                      kAskYesNoCancel, kConfirmOk, kNotify };

    ~ScriptedPrompter() override {
        for (const Expected& e : expected_) ADD_FAILURE() << "expected prompt never came: " << e.text;
    }

    // The next prompt must be of this kind with this text (a file dialog's
    // text is its filter); `answer` is the chosen path, or "yes", "no" and
    // "cancel" for questions.
    ScriptedPrompter& Expect(Kind kind, std::string text, std::string answer = {}) {
        expected_.push_back({kind, std::move(text), std::move(answer)});
        return *this;
    }
    bool Done() const { return expected_.empty(); }
    // Where the last file or directory dialog started.
    const std::string& lastDirectory() const { return lastDirectory_; }

    Answer AskToSave(const std::string& question) override {
        const std::string a = Take(Kind::kAskToSave, question);
        return a == "yes" ? Answer::kYes : a == "no" ? Answer::kNo : Answer::kCancel;
    }
    bool AskToOverwrite(const std::string& question) override {
        return Take(Kind::kAskToOverwrite, question) == "yes";
    }
    void Warn(const std::string& message) override { Take(Kind::kWarn, message); }
    void Inform(const std::string& message) override { Take(Kind::kInform, message); }
    // The text of a box with a caption of its own is "caption: message".
    void Notify(const std::string& message, const std::string& caption) override {
        Take(Kind::kNotify, caption.empty() ? message : caption + ": " + message);
    }
    bool Confirm(const std::string& question) override { return Take(Kind::kConfirm, question) == "yes"; }
    Answer AskYesNoCancel(const std::string& question) override {
        const std::string a = Take(Kind::kAskYesNoCancel, question);
        return a == "yes" ? Answer::kYes : a == "no" ? Answer::kNo : Answer::kCancel;
    }
    bool ConfirmOk(const std::string& question) override { return Take(Kind::kConfirmOk, question) == "ok"; }
    std::string ChooseFileToOpen(const std::string& directory) override {
        lastDirectory_ = directory;
        return Take(Kind::kChooseFile, kConfigurationFilter);
    }
    std::string ChooseFileToSave(const std::string& directory, const std::string&) override {
        lastDirectory_ = directory;
        return Take(Kind::kChooseFile, kConfigurationFilter);
    }
    std::string ChooseFile(const std::string& directory, const std::string& filter) override {
        lastDirectory_ = directory;
        return Take(Kind::kChooseFile, filter);
    }
    std::string ChooseFileToWrite(const std::string& directory, const std::string&,
                                  const std::string& filter) override {
        lastDirectory_ = directory;
        return Take(Kind::kChooseFile, filter);
    }
    std::string ChooseDirectory(const std::string& directory) override {
        lastDirectory_ = directory;
        return Take(Kind::kChooseDirectory, directory);
    }

private:
    struct Expected {
        Kind kind;
        std::string text;
        std::string answer;
    };

    std::string Take(Kind kind, const std::string& text) {
        if (expected_.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << text;
            return {};
        }
        Expected e = std::move(expected_.front());
        expected_.pop_front();
        EXPECT_EQ(static_cast<int>(e.kind), static_cast<int>(kind)) << "prompt: " << text;
        EXPECT_EQ(e.text, text);
        return e.answer;
    }

    std::deque<Expected> expected_;
    std::string lastDirectory_;
};
