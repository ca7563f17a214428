// The export window: one list of the lists window written to a text file for
// editing in a spreadsheet.
#pragma once

#include "list_export.h"

#include <QDialog>

#include <array>
#include <string>

class ConsolePrompter;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct Configuration;

class ExportWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 300;

    ExportWindow(const Configuration& configuration, ConsolePrompter& prompter, QWidget* parent = nullptr);

    // Shows the window modally with the file name set to the work
    // directory's "export.csv".
    void ShowExport(const std::string& workDirectory);
    // "&Browse...": a file name from the open dialog.
    void Browse();
    // "&Export": writes the chosen list; the window closes once it is written.
    void Export();

    QRadioButton& choice(ExportedList list) { return *choices_.at(static_cast<size_t>(list)); }
    QLineEdit& fileName() { return *fileName_; }
    QPushButton& exportButton() { return *exportButton_; }

private:
    ExportedList Chosen() const;

    const Configuration& configuration_;
    ConsolePrompter& prompter_;
    std::string workDirectory_;
    std::array<QRadioButton*, 5> choices_{};
    QLineEdit* fileName_;
    QPushButton* exportButton_;
};
