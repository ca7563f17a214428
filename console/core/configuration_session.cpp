/*
 * Ties the edited configuration to one file and runs the File menu's steps over ReadConfiguration
 * and WriteConfigurationText, asking the user through the prompter. New, Open and the exit
 * question first settle unsaved changes through AskToSave. modified_ decides whether that question
 * is asked, and untitled_ decides whether Save must go through Save As. varFlag_ and
 * convertedDelimiter_ are only ever OR-ed with new findings here.
 */
#include "configuration_session.h"

#include "file_replace.h"

#include <filesystem>

namespace {

constexpr std::string_view kSaveQuestion = "Do you want to save your configuration information?";
// Added to the save question once SetBatchRowsCompleted was called, and to every later question of
// the run.
constexpr std::string_view kBatchRowsNote =
    "\n\nPlease note that migration status flags for your users\n"
    "have been modified during this session.";

// The part after the last '/': "/work/a.vld" gives "a.vld"; a path with no '/' is returned whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ConfigurationSession::ConfigurationSession(ConfigurationTarget target,
                                           ConfigurationPrompter& prompter,
                                           std::string workDirectory)
    : target_(std::move(target)), prompter_(prompter), workDirectory_(std::move(workDirectory)) {}

std::string ConfigurationSession::name() const { return FileNameOf(path_); }

std::string ConfigurationSession::Caption() const {
    return std::string(kConsoleCaption) + " - " + path_;
}

ConfigurationReading ConfigurationSession::Read() {
    ConfigurationReading reading = ReadConfiguration(path_, target_);
    convertedDelimiter_ |= reading.convertedDelimiter;
    if (reading.result == ConfigurationReading::kRead) {
        // On failure path_ and modified_ stay as they were, although the model may already be
        // partly changed.
        path_ = reading.path;
        modified_ = false;
    }
    return reading;
}

ConfigurationSession::WriteResult ConfigurationSession::Write(bool askBeforeOverwrite,
                                                              bool extraArgumentsLine,
                                                              const std::string& targetDirectory) {
    // The extension is added to path_ itself, job copies included: with path_ "/w/a" and
    // targetDirectory "/j/7/", path_ becomes "/w/a.vld" and the copy goes to "/j/7/a.vld". Only a
    // write to the own path can ask before overwriting.
    if (!path_.ends_with(".vld")) path_ += ".vld";
    const std::string output = targetDirectory.empty() ? path_ : targetDirectory + name();
    if (targetDirectory.empty() && askBeforeOverwrite && std::filesystem::exists(output) &&
        !prompter_.AskToOverwrite(output + " already exists - overwrite?"))
        return kNotWritten;
    // Checked before the file is opened, so a refused configuration leaves any existing file
    // untouched.
    if (const std::string refused = CheckConfigurationText(target_.configuration, target_.options);
        !refused.empty()) {
        prompter_.Warn(refused);
        return kNotWritten;
    }
    // The file holds passwords: it is private from its first byte.
    ReplacingFile file;
    std::string problem = file.Open(output, 0600);
    if (problem.empty()) {
        WriteConfigurationText(file.stream(), target_.configuration, target_.options,
                               extraArgumentsLine ? extraArguments_ : "", !targetDirectory.empty());
        problem = file.Commit();
    }
    if (!problem.empty()) {
        prompter_.Warn("Cannot open output file (" + output +
                       "), errno=" + std::to_string(file.error()) + "\n" + problem);
        return kNotWritten;
    }
    varFlag_ |= NoteVariables(target_.configuration);
    // A job copy does not make the edited configuration match its own file, so only a write to
    // path_ clears modified_.
    if (targetDirectory.empty()) modified_ = false;
    return kWritten;
}

ConfigurationPrompter::Answer ConfigurationSession::AskToSave() {
    std::string question(kSaveQuestion);
    if (batchRowsCompleted_) question += kBatchRowsNote;
    return prompter_.AskToSave(question);
}

bool ConfigurationSession::OfferToSave() {
    if (!modified_) return true;
    switch (AskToSave()) {
    case ConfigurationPrompter::Answer::kYes:
        // A save that does not go through does not hold up what follows.
        Write(false, false);
        return true;
    case ConfigurationPrompter::Answer::kNo:
        return true;
    // Any other answer, which is kCancel, stops New or Open.
    default:
        return false;
    }
}

bool ConfigurationSession::NewConfiguration() {
    if (!OfferToSave()) return false;
    Configuration& configuration = target_.configuration;
    configuration.enable = {};
    configuration.pages = {};
    configuration.convertLists[0].clear();
    configuration.folderTextInUse = false;
    configuration.folderText.clear();
    configuration.exclude.clear();
    configuration.folderMap.clear();
    configuration.translation.clear();
    configuration.batch.clear();
    target_.options.ClearAll();
    modified_ = false;
    // The new configuration gets the default name in the work directory and is marked untitled, so
    // the first Save goes through Save As.
    path_ = workDirectory_ + std::string(kDefaultConfigurationName);
    untitled_ = true;
    return true;
}

bool ConfigurationSession::OpenConfiguration() {
    if (!OfferToSave()) return false;
    const std::string chosen = prompter_.ChooseFileToOpen(workDirectory_);
    if (chosen.empty()) return false;
    const std::string previous = path_;
    path_ = chosen;
    const ConfigurationReading reading = Read();
    for (const std::string& problem : reading.problems) prompter_.Warn(problem);
    for (const std::string& warning : reading.warnings) prompter_.Warn(warning);
    if (reading.result == ConfigurationReading::kRead) return true;
    // A failed reading restores the previous path, so later saves still go to the file that was
    // open.
    path_ = previous;
    return false;
}

void ConfigurationSession::SaveConfiguration() {
    if (!untitled_) {
        Write(false, false);
        return;
    }
    SaveConfigurationAs();
    // modified_ is false here only when a write to the chosen path went through, or when nothing
    // was unsaved and the dialog was cancelled; otherwise the configuration stays untitled.
    if (!modified_) untitled_ = false;
}

ConfigurationSession::WriteResult ConfigurationSession::SaveConfigurationAs() {
    const std::string chosen = prompter_.ChooseFileToSave(workDirectory_, name());
    // A cancelled dialog reports kWritten, so ConfirmExit lets the console end without a save.
    if (chosen.empty()) return kWritten;
    path_ = chosen;
    return Write(true, false);
}

bool ConfigurationSession::ConfirmExit() {
    if (!modified_) return true;
    switch (AskToSave()) {
    case ConfigurationPrompter::Answer::kYes:
        // Only a failed write keeps the user in the console; a cancelled file dialog still lets
        // the exit go on.
        if (untitled_) return SaveConfigurationAs() != kNotWritten;
        Write(false, false);  // a failed direct write has shown its message; the exit goes on
        return true;
    case ConfigurationPrompter::Answer::kNo:
        return true;
    default:
        return false;
    }
}
