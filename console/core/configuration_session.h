// The life cycle of the configuration the console edits: which file it
// belongs to, whether it differs from that file, and the File menu's New,
// Open, Save, Save As and the save question on exit.
#pragma once

#include "configuration_file.h"

#include <string>
#include <string_view>

inline constexpr std::string_view kConsoleCaption = "Velmora Migrator 12";

// The questions and dialogs the life cycle needs. The forms answer them with
// message boxes and file dialogs.
class ConfigurationPrompter {
public:
    enum class Answer { kYes, kNo, kCancel };

    virtual ~ConfigurationPrompter() = default;
    // Yes, No and Cancel.
    virtual Answer AskToSave(const std::string& question) = 0;
    // Yes and No.
    virtual bool AskToOverwrite(const std::string& question) = 0;
    virtual void Warn(const std::string& message) = 0;
    // The chosen file, or empty when the dialog was cancelled.
    virtual std::string ChooseFileToOpen(const std::string& directory) = 0;
    virtual std::string ChooseFileToSave(const std::string& directory, const std::string& name) = 0;
};

class ConfigurationSession {
public:
    // Results of Write and SaveConfigurationAs.
    enum WriteResult { kWritten = 1, kNotWritten = 2 };

    ConfigurationSession(ConfigurationTarget target, ConfigurationPrompter& prompter,
                         std::string workDirectory);

    const std::string& path() const { return path_; }
    // The file name of the configuration path.
    std::string name() const;
    // "Velmora Migrator 12 - <configuration path>".
    std::string Caption() const;
    bool modified() const { return modified_; }
    bool untitled() const { return untitled_; }
    // A field of an enabled page names a batch variable ($VAR), as found by
    // the writes since the job runner last cleared it.
    bool varFlag() const { return varFlag_; }
    void ClearVarFlag() { varFlag_ = false; }
    // An older '~' configuration was converted during this run.
    bool convertedDelimiter() const { return convertedDelimiter_; }

    // Every handler that changes the configuration calls this.
    void SetModified() { modified_ = true; }
    // The job runner marked batch rows as migrated; the save question then
    // warns about it for the rest of the run.
    void SetBatchRowsCompleted() { batchRowsCompleted_ = true; }
    // The console's command-line arguments it did not act on, each preceded
    // by '^', for the extra-arguments line of job copies.
    void SetExtraArguments(std::string text) { extraArguments_ = std::move(text); }
    // The configuration start-up chose.
    void SetPath(std::string path) { path_ = std::move(path); }

    // Reads the configuration at the configuration path. On success the path
    // may change (an older file without contact lists) and the modified
    // flag is cleared.
    ConfigurationReading Read();
    // Writes the configuration to its path, or a copy into targetDirectory
    // (a job directory, ending in '/'), which leaves the flags alone.
    WriteResult Write(bool askBeforeOverwrite, bool extraArgumentsLine,
                      const std::string& targetDirectory = {});

    // The File menu. NewConfiguration and OpenConfiguration return false
    // when the user cancelled or nothing was read; on true the forms rebuild
    // their pages from the model.
    bool NewConfiguration();
    bool OpenConfiguration();
    void SaveConfiguration();
    WriteResult SaveConfigurationAs();
    // The save question before the console ends: false when the user stays.
    bool ConfirmExit();

private:
    ConfigurationPrompter::Answer AskToSave();
    // The save question of New and Open: false when the user cancelled.
    bool OfferToSave();

    ConfigurationTarget target_;
    ConfigurationPrompter& prompter_;
    std::string workDirectory_;
    std::string path_;
    std::string extraArguments_;
    bool modified_ = false;
    bool untitled_ = false;
    bool batchRowsCompleted_ = false;
    bool varFlag_ = false;
    bool convertedDelimiter_ = false;
};
