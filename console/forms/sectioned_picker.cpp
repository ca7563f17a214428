/*
 * Fills a combo box with one item per row of a system table, with headings bold and unselectable.
 * Items are painted through a delegate that shows the text from its first '(' in italics. Because
 * items map one to one onto table rows, the combo index is the row index. SelectRow and row
 * translate index -1, used for the placeholder, to and from row 0. showPopup remembers the current
 * row, and hidePopup reports closed with the rows from before and after.
 */
#include "sectioned_picker.h"

#include "system_picker.h"
#include "system_tables.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace {

constexpr int kItemHeight = 16;

// Draws an item's text with the part from its first '(' in italics, and
// headings in bold.
class PickerItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QString text = plain.text;
        plain.text.clear();
        // The style draws the background and selection with the text emptied; the text is then
        // drawn by hand in two fonts.
        plain.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);

        const qsizetype open = text.indexOf('(');
        const QString upright = open < 0 ? text : text.left(open);
        QRect area = plain.rect.adjusted(4, 0, -2, 0);
        painter->save();
        painter->setPen(plain.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                  : QPalette::Text));
        painter->setFont(plain.font);
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft, upright);
        if (open >= 0) {
            // The italic part starts where the upright part ends, measured in the item's font.
            area.setLeft(area.left() + plain.fontMetrics.horizontalAdvance(upright));
            QFont italic = plain.font;
            italic.setItalic(true);
            painter->setFont(italic);
            painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft, text.mid(open));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

}  // namespace

SectionedPicker::SectionedPicker(int dataType, QWidget* parent) : QComboBox(parent), dataType_(dataType) {
    auto* model = new QStandardItemModel(this);
    for (const SystemRow& r : SystemTable(dataType)) {
        auto* item = new QStandardItem;
        if (IsHeading(r)) {
            item->setText(QString::fromUtf8(r.display + 9));
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setFlags(Qt::ItemIsEnabled);
        } else {
            item->setText(QString::fromStdString(ShownText(PickerItemMarkup(r.display))));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        model->appendRow(item);
    }
    setModel(model);
    setItemDelegate(new PickerItemDelegate(this));
    setPlaceholderText(QString::fromUtf8(kNoSystemText.data(), kNoSystemText.size()));
    // 200 / 16 gives 12 visible items.
    setMaxVisibleItems(200 / kItemHeight);
    SelectRow(0);
}

// Both the placeholder, index -1, and row 0 read as 0.
int SectionedPicker::row() const { return currentIndex() > 0 ? currentIndex() : 0; }

void SectionedPicker::SelectRow(int row) {
    // Row 0, an index out of range or a heading all select -1, which shows the placeholder.
    const bool valid = row > 0 && row < count() && !IsHeading(SystemTable(dataType_)[row]);
    setCurrentIndex(valid ? row : -1);
}

void SectionedPicker::showPopup() {
    rowBefore_ = row();
    popupOpen_ = true;
    QComboBox::showPopup();
}

void SectionedPicker::hidePopup() {
    QComboBox::hidePopup();
    // The flag makes each opening report at most once, and a hidePopup with no preceding showPopup
    // reports nothing.
    if (!popupOpen_) return;
    popupOpen_ = false;
    // The drop-down closes before the clicked item becomes current: report
    // once the click has landed.
    QMetaObject::invokeMethod(
        this, [this] { emit closed(rowBefore_, row()); }, Qt::QueuedConnection);
}
