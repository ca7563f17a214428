// One side of a main-window page: its system picker and, below it, the logon
// panel laid out by the panel model. Its fields are the page's
// PageConfiguration.
#pragma once

#include "logon_panel.h"

#include <QWidget>

#include <functional>
#include <span>

class ConsolePrompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SectionedPicker;

class LogonPanelWidget : public QWidget {
    Q_OBJECT
public:
    // What a panel reaches outside itself. Left empty, a part is not used.
    struct Context {
        LogonPanelBuilder* builder = nullptr;
        const LogonPanelWidget* otherSide = nullptr;
        const LogonPanelWidget* emailPanel = nullptr;  // the e-mail panel of the same side
        std::function<void(int topic)> openHelp;
        // Every edit of a field, the box and a browse choice raise it.
        std::function<void()> setModified;
        ConsolePrompter* prompter = nullptr;  // the browse button's dialogs
        std::function<int()> tickedFolders;
        bool genericCaptions = false;
    };

    static constexpr int kWidth = 360;
    static constexpr int kHeight = 360;

    LogonPanelWidget(int dataType, QWidget* parent = nullptr);

    void SetContext(Context context) { context_ = std::move(context); }
    int dataType() const { return dataType_; }
    SectionedPicker& picker() { return *picker_; }
    const SectionedPicker& picker() const { return *picker_; }

    // Builds the panel for the picker's choice; a new choice is checked
    // against the other side's system unless withOtherSide is false.
    // False when the choice could not be used and the earlier one was kept.
    bool Build(PanelMode mode, bool withOtherSide = true, int earlierRow = -1);
    // No system, every row hidden and emptied, the box cleared.
    void Reset();
    // The page's fields as the configuration keeps them.
    PageConfiguration Fields() const;
    // Selects the configuration's system and fills the fields; the caller
    // rebuilds in the reload mode.
    void SetFields(const PageConfiguration& fields);
    // The folder-count caption from the matching convert list.
    int ShowFolderCount(const std::vector<FolderItem>& folders);
    // "Folders..." or "Test Logon".
    QPushButton& actionButton() { return *button_; }
    // The browse button: a directory or a file for the first field, as its
    // hint asks; a choice becomes the field's text.
    void BrowseField();

signals:
    // A build for a new choice ended (also when it was refused).
    void newChoice(int dataType);
    // What Fields() answers may have changed: a field was edited, the box
    // clicked, a browse choice made or the picker closed.
    void changed(int dataType);

private:
    void PickerClosed(int rowBefore, int rowAfter);
    void Apply(const LogonPanelState& state);
    // A user's edit: the configuration is modified.
    void Edited();
    static const PanelLayout& Layout();

    int dataType_;
    Context context_;
    SectionedPicker* picker_;
    QLabel* captions_[4];
    QComboBox* database_;
    QLineEdit* user_;
    QLineEdit* password_;
    QComboBox* misc_;
    QPushButton* browse_;
    QCheckBox* check_;
    QPushButton* button_;
    QLabel* folderCount_ = nullptr;
};

// Builds the panels in DataType order with the mode and no other side: at
// start-up, after a configuration was read and when the mask changes.
void ReloadAllPanels(std::span<LogonPanelWidget* const> panels, PanelMode mode);
