/*
 * Implements ConsolePrompter with Qt message boxes and file dialogs parented to the given widget.
 * Every message goes through one helper that opens an application-modal box and returns the button
 * pressed. The question methods map that button to a bool or an Answer. The file methods take
 * filters in the 'description|pattern' form and convert them with QtDialogFilter.
 */
#include "qt_prompter.h"

#include "dialog_controls.h"
#include "dialog_filter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace {

QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const std::string& text,
                                 QMessageBox::StandardButtons buttons,
                                 const std::string& caption = std::string(kConsoleCaption)) {
    QMessageBox box(icon, Utf8Text(caption), Utf8Text(text), buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    // exec returns the value of the standard button that closed the box.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// A cancelled dialog gives an empty QString, hence an empty path.
std::string Chosen(const QString& path) { return path.toStdString(); }

}  // namespace

ConfigurationPrompter::Answer QtPrompter::AskToSave(const std::string& question) {
    return AskYesNoCancel(question);
}

ConfigurationPrompter::Answer QtPrompter::AskYesNoCancel(const std::string& question) {
    switch (Show(parent_, QMessageBox::Question, question,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes: return Answer::kYes;
        case QMessageBox::No: return Answer::kNo;
        // Cancel and any other result, such as closing the box, count as cancel.
        default: return Answer::kCancel;
    }
}

// Overwriting asks a Yes/No question, and only Yes allows it.
bool QtPrompter::AskToOverwrite(const std::string& question) { return Confirm(question); }

void QtPrompter::Warn(const std::string& message) {
    Show(parent_, QMessageBox::Warning, message, QMessageBox::Ok);
}

void QtPrompter::Inform(const std::string& message) {
    Show(parent_, QMessageBox::Information, message, QMessageBox::Ok);
}

void QtPrompter::Notify(const std::string& message, const std::string& caption) {
    // An empty caption falls back to the console caption.
    Show(parent_, QMessageBox::NoIcon, message, QMessageBox::Ok,
         caption.empty() ? std::string(kConsoleCaption) : caption);
}

bool QtPrompter::Confirm(const std::string& question) {
    return Show(parent_, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool QtPrompter::ConfirmOk(const std::string& question) {
    return Show(parent_, QMessageBox::Question, question, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

std::string QtPrompter::ChooseFileToOpen(const std::string& directory) {
    return ChooseFile(directory, kConfigurationFilter);
}

std::string QtPrompter::ChooseFileToSave(const std::string& directory, const std::string& name) {
    // The directory is joined straight to the name, so it needs its own trailing separator, as in
    // '/work/' + 'a.cfg'.
    const std::string start = directory + name;
    // Qt's own overwrite question is turned off here, whereas the ChooseFileToWrite dialog keeps
    // it.
    return Chosen(QFileDialog::getSaveFileName(parent_, Utf8Text(kConsoleCaption), Utf8Text(start),
                                               Utf8Text(QtDialogFilter(kConfigurationFilter)), nullptr,
                                               QFileDialog::DontConfirmOverwrite));
}

std::string QtPrompter::ChooseFile(const std::string& directory, const std::string& filter) {
    return Chosen(QFileDialog::getOpenFileName(parent_, Utf8Text(kConsoleCaption),
                                               Utf8Text(directory), Utf8Text(QtDialogFilter(filter))));
}

std::string QtPrompter::ChooseFileToWrite(const std::string& directory, const std::string& name,
                                          const std::string& filter) {
    return Chosen(QFileDialog::getSaveFileName(parent_, Utf8Text(kConsoleCaption),
                                               Utf8Text(directory + name), Utf8Text(QtDialogFilter(filter))));
}

std::string QtPrompter::ChooseDirectory(const std::string& directory) {
    return Chosen(QFileDialog::getExistingDirectory(parent_, "Select Directory", Utf8Text(directory)));
}
