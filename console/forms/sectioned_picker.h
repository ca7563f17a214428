// A system picker: a drop-down over one system table whose headings cannot
// be chosen. Its list shows every table row at the row's index, so the
// current index is the row index (the picker's tag); no choice shows
// "Please select...".
#pragma once

#include <QComboBox>

class SectionedPicker : public QComboBox {
    Q_OBJECT
public:
    SectionedPicker(int dataType, QWidget* parent = nullptr);

    int dataType() const { return dataType_; }
    // The chosen row index, 0 for no system.
    int row() const;
    // 0 shows "Please select..."; another index selects that row.
    void SelectRow(int row);

    void showPopup() override;
    void hidePopup() override;

signals:
    // The drop-down closed, with the row chosen before it opened and now.
    void closed(int rowBefore, int rowAfter);

private:
    int dataType_;
    int rowBefore_ = 0;
    bool popupOpen_ = false;
};
