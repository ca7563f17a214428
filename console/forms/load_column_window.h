// The dialog "Load Column From Directory" of the batch page: where to
// search, for what, into which $Var column and what to write. It keeps its
// settings from one use to the next.
#pragma once

#include "column_from_directory.h"

#include <QDialog>

#include <array>
#include <functional>

class ConsolePrompter;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

inline constexpr int kLoadColumnHelpTopic = 1503;

class LoadColumnWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 380;

    LoadColumnWindow(ConsolePrompter& prompter, std::function<void(int topic)> openHelp, QWidget* parent = nullptr);

    // Shows the dialog modally, the "Restrict NSF files to" group only for a
    // Notes mail source; false when it was cancelled.
    bool Ask(bool restrictShown);
    // The settings shown; whether the group is shown is the last Ask's.
    ColumnSearch Settings() const;
    // Shows or hides the Notes group, as Ask does.
    void ShowRestrict(bool shown);

    QLineEdit& directory() { return *directory_; }
    QLineEdit& pattern() { return *pattern_; }
    QCheckBox& recursive() { return *recursive_; }
    QComboBox& column() { return *column_; }
    QRadioButton& part(EntryPart part) { return *parts_.at(static_cast<size_t>(part)); }
    QRadioButton& files() { return *files_; }
    QRadioButton& directories() { return *directories_; }
    QGroupBox& restrictGroup() { return *restrict_; }
    QCheckBox& mail() { return *mail_; }
    QCheckBox& addressBook() { return *addressBook_; }
    QPushButton& okButton() { return *ok_; }
    QPushButton& cancelButton() { return *cancel_; }
    // "Select Directory" beside the directory.
    void Browse();

private:
    ConsolePrompter& prompter_;
    QLineEdit* directory_;
    QLineEdit* pattern_;
    QCheckBox* recursive_;
    QComboBox* column_;
    QRadioButton* files_;
    QRadioButton* directories_;
    std::array<QRadioButton*, 4> parts_{};
    QGroupBox* restrict_;
    QCheckBox* mail_;
    QCheckBox* addressBook_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
