// The Custom Options window: the whole option catalogue as a tree, the
// details of the chosen option with its Enabled box and value, the search,
// and the enabled-options text in place of the details. It edits the option
// table in place; what it does beyond binding lives in custom_options.h.
#pragma once

#include "custom_options.h"

#include <QDialog>

#include <functional>

class ConsolePrompter;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class CustomOptionsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 470;

    struct Context {
        std::function<void()> setModified;
        std::function<void(int topic)> openHelp;
    };

    CustomOptionsWindow(OptionTable& table, ConsolePrompter& prompter, Context context,
                        QWidget* parent = nullptr);

    // Selects the tree entry of the row before the window is shown.
    void SelectRow(size_t row);
    // The option table's row the details show, or -1 for none yet.
    long currentRow() const { return current_; }

    QTreeWidget& tree() { return *tree_; }
    QTreeWidgetItem* ItemOf(size_t row) const;
    QCheckBox& enabledBox() { return *enabled_; }
    QLineEdit& valueEdit() { return *parmval_; }
    QPushButton& browseButton() { return *browse_; }
    QToolButton& helpButton() { return *help_; }
    QLabel& nameLabel() { return *optionname_; }
    QLabel& switchLabel() { return *switchval_; }
    QLabel& descriptionLine(int n) { return *lines_.at(static_cast<size_t>(n)); }
    QPlainTextEdit& memo() { return *swreport_; }
    QGroupBox& detailsGroup() { return *details_; }
    QLineEdit& searchEdit() { return *search_; }
    QPushButton& nextButton() { return *next_; }
    QLabel& countLabel() { return *scount_; }
    QPushButton& okButton() { return *ok_; }
    QPushButton& clearButton() { return *clear_; }
    QPushButton& viewButton() { return *view_; }

    // The window's handlers, as the controls call them.
    void EntryChosen(QTreeWidgetItem* item, bool click);
    void ShowOptionDetails(size_t row);
    void Browse();
    void Search();
    void ClearEnabledOptions();
    void ToggleView();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTree();
    void HideDetails();
    void SetView(bool on);
    void ValueTyped();
    void EnabledClicked(bool ticked);
    void Ok();

    OptionTable& table_;
    ConsolePrompter& prompter_;
    Context context_;
    OptionSearch searchState_;
    long current_ = -1;
    bool filling_ = false;
    bool viewing_ = false;
    std::vector<QTreeWidgetItem*> items_;

    QTreeWidget* tree_;
    QGroupBox* details_;
    QLabel* optionname_;
    QLabel* switchCaption_;
    QLabel* switchval_;
    QCheckBox* enabled_;
    QLabel* parmCaption_;
    QLineEdit* parmval_;
    QPushButton* browse_;
    std::array<QLabel*, 3> lines_{};
    QToolButton* help_;
    QPlainTextEdit* swreport_;
    QLineEdit* search_;
    QPushButton* next_;
    QLabel* scount_;
    QPushButton* ok_;
    QPushButton* clear_;
    QPushButton* view_;
};
