// The Qt prompter's boxes and dialogs, answered by a timer that finds the
// modal window as a user sees it.
#include "qt_prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Runs `answer` on the modal window once it is shown.
void AnswerModal(std::function<void(QWidget*)> answer) {
    // A zero-delay single shot fires only when an event loop turns, and here that is the loop of
    // the modal window the next prompter call opens, so each AnswerModal has to be set up before
    // the call that blocks.
    QTimer::singleShot(0, [answer] {
        // activeModalWidget gives the topmost modal window, the one a user would face; null means
        // nothing modal was up when the timer fired.
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        answer(modal);
    });
}

// Checks the box's title, its application modality, its icon and its exact set of standard
// buttons, then clicks `click`, whose role decides what the prompter call returns.
void ExpectBox(QWidget* modal, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
               QMessageBox::StandardButton click) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Velmora Migrator 12");
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->icon(), icon);
    EXPECT_EQ(box->standardButtons(), buttons);
    box->button(click)->click();
}

// Each prompter call is paired with the icon and buttons its box must show and the button that
// answers it.
TEST(QtPrompter, BoxesCarryTheTitleIconsAndButtons) {
    QtPrompter prompter;
    AnswerModal([](QWidget* w) { ExpectBox(w, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok); });
    prompter.Warn("Unable to obtain logon parameters for this system");

    AnswerModal([](QWidget* w) {
        ExpectBox(w, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
    });
    prompter.Inform("Logon successful");

    AnswerModal([](QWidget* w) {
        ExpectBox(w, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    });
    // Yes on a Yes/No box makes Confirm true.
    EXPECT_TRUE(prompter.Confirm("Overwrite?"));

    AnswerModal([](QWidget* w) {
        ExpectBox(w, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  QMessageBox::Cancel);
    });
    // Cancel on the Yes/No/Cancel box comes back as kCancel.
    EXPECT_EQ(prompter.AskToSave("Save changes?"), ConfigurationPrompter::Answer::kCancel);

    AnswerModal([](QWidget* w) {
        ExpectBox(w, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  QMessageBox::No);
    });
    // AskYesNoCancel shows the same three buttons as AskToSave; No comes back as kNo.
    EXPECT_EQ(prompter.AskYesNoCancel("Migrate the rest?"), ConfigurationPrompter::Answer::kNo);

    AnswerModal([](QWidget* w) {
        ExpectBox(w, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    });
    // Ok on an Ok/Cancel box makes ConfirmOk true.
    EXPECT_TRUE(prompter.ConfirmOk("Re-migrate them?"));

    AnswerModal([](QWidget* w) { ExpectBox(w, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok); });
    // Notify with an empty title still gets the console's title and no icon. With a title, as in
    // the next call, the box takes that title, again without an icon.
    prompter.Notify("No files matching that pattern were found", "");
    AnswerModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Error");
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        box->button(QMessageBox::Ok)->click();
    });
    prompter.Notify("Unable to load Notes - cannot check .nsf files", "Error");
}

TEST(QtPrompter, FileDialogsTakeTheModulesFilters) {
    QtPrompter prompter;
    AnswerModal([](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // The prompter's filter is label|pattern pairs; the dialog gets one entry per pair, with
        // "(*.*)" shown as "(*)".
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"Notes database (*.nsf)", "All Files (*)"}));
        // Rejecting is a close without a choice, and the prompter then returns an empty path.
        dialog->reject();
    });
    EXPECT_EQ(prompter.ChooseFile("/tmp", "Notes database (*.nsf)|*.nsf|All Files (*.*)|*.*"), "");
}

TEST(QtPrompter, SaveDialogOffersTheNameInTheDirectory) {
    QtPrompter prompter;
    AnswerModal([](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{"All Files (*)"});
        // The directory "/tmp/" and the offered name come together as the one selected file,
        // without a doubled slash.
        EXPECT_EQ(dialog->selectedFiles(), QStringList{"/tmp/Migration Options.txt"});
        dialog->reject();
    });
    EXPECT_EQ(prompter.ChooseFileToWrite("/tmp/", "Migration Options.txt", "All Files (*.*)|*.*"), "");
}

TEST(QtPrompter, DirectoryPickerIsTitledSelectDirectory) {
    QtPrompter prompter;
    AnswerModal([](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Select Directory");
        // Directory mode lets only a directory be chosen; rejecting it again gives an empty path.
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        dialog->reject();
    });
    EXPECT_EQ(prompter.ChooseDirectory("/tmp"), "");
}

}  // namespace
