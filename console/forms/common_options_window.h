// The Common Options window: a main-window page's short selection of the
// option catalogue on five tabs of six rows, each row a box, the option's
// name with its description as the hint, a value edit and, on the source
// and target tabs, a browse button. What it does beyond binding lives in
// common_options.h.
#pragma once

#include "common_options.h"

#include <QDialog>

#include <array>
#include <functional>

class ConsolePrompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class CommonOptionsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 660;
    static constexpr int kHeight = 346;

    struct Context {
        std::function<void()> setModified;
        std::function<void(int topic)> openHelp;
        // "&All Options...": the Custom Options window at this row, and the
        // console's switches applied again after it.
        std::function<void(size_t row)> showAllOptions;
    };

    struct Row {
        QCheckBox* box;
        QLabel* name;
        QLineEdit* edit;
        QPushButton* browse;
    };

    CommonOptionsWindow(OptionTable& table, ConsolePrompter& prompter, Context context,
                        QWidget* parent = nullptr);

    // Fills the window for the page from the model; ShowModel then shows it
    // modally.
    void Fill(const CommonOptionsModel& model);
    void ShowModel(const CommonOptionsModel& model);

    QLabel& title() { return *title_; }
    QTabWidget& tabs() { return *tabs_; }
    QLabel& message(CommonTab tab) { return *messages_.at(static_cast<size_t>(tab)); }
    Row& row(CommonTab tab, int n) { return rows_.at(static_cast<size_t>(tab)).at(static_cast<size_t>(n)); }
    QPushButton& saveButton() { return *save_; }
    QPushButton& cancelButton() { return *cancel_; }
    QPushButton& helpButton() { return *help_; }
    QPushButton& allOptionsButton() { return *allOptions_; }

    void Save();
    void Browse(CommonTab tab, int n);

private:
    void BuildTab(CommonTab tab);

    OptionTable& table_;
    ConsolePrompter& prompter_;
    Context context_;
    CommonOptionsModel model_;
    QLabel* title_;
    QTabWidget* tabs_;
    std::array<QLabel*, kCommonTabCount> messages_{};
    std::array<std::array<Row, kCommonRowsPerTab>, kCommonTabCount> rows_{};
    QPushButton* save_;
    QPushButton* cancel_;
    QPushButton* help_;
    QPushButton* allOptions_;
};
