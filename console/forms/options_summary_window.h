// The options summary window: the enabled-options text of the configuration
// in a read-only memo, with OK and an export to a text file.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class ConsolePrompter;
class OptionTable;
class QPlainTextEdit;
class QPushButton;

class OptionsSummaryWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 400;

    OptionsSummaryWindow(ConsolePrompter& prompter, std::string workDirectory,
                         QWidget* parent = nullptr);

    // Where the export is offered; start-up fixes it after the window exists.
    void SetWorkDirectory(std::string workDirectory) { workDirectory_ = std::move(workDirectory); }
    // Fills the memo with the table's enabled-options text; ShowSummary then
    // shows the window modally.
    void Fill(const OptionTable& table);
    void ShowSummary(const OptionTable& table);
    // Offers "Migration Options.txt" in the work directory and writes the
    // memo's lines to the file chosen. A failed write is shown as a warning
    // and the window stays open.
    void Export();

    QPlainTextEdit& viewoptions() { return *viewoptions_; }
    QPushButton& okButton() { return *okButton_; }
    QPushButton& exportButton() { return *exportButton_; }

private:
    ConsolePrompter& prompter_;
    std::string workDirectory_;
    std::vector<std::string> lines_;
    QPlainTextEdit* viewoptions_;
    QPushButton* okButton_;
    QPushButton* exportButton_;
};
