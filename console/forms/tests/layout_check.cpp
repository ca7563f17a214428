/*
 * Checks a shown window the way a form test needs. ExpectSoundLayout compares the size, saves a
 * grab as a PNG under FORM_SHOTS_DIR and fails if every pixel has one colour. It then walks the
 * visible child widgets. CheckChildren checks that each child lies inside its parent, that its
 * caption fits and that no two visible siblings overlap, and recurses except into controls. Every
 * check is a non-fatal EXPECT, so one call reports every fault it finds. Messages name widgets
 * through NameOf.
 */
#include "layout_check.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

namespace {

// Uses the object name if one is set, otherwise the class name, so a message reads "first overlaps
// second".
std::string NameOf(const QWidget* w) {
    const QString name = w->objectName();
    return (name.isEmpty() ? QString(w->metaObject()->className()) : name).toStdString();
}

// Controls whose inner widgets are Qt's own business.
bool IsControl(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QLabel*>(w);
}

// Each kind of widget gets its own measure. A wrapped label compares its height for its width with
// its height. Other labels and check boxes compare their size hint's width with their width. Other
// buttons need their text's width plus 8 pixels, so "Cancel" fails in a button 20 pixels wide.
// Check boxes are tested before the general button case, because a QCheckBox is also a
// QAbstractButton.
void CheckCaptionFits(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w); label && label->wordWrap()) {
        // A wrapped caption fits when its lines fit the label's height.
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << NameOf(w) << " cuts its caption \"" << label->text().toStdString() << '"';
    } else if (label) {
        EXPECT_LE(label->sizeHint().width(), label->width())
            << NameOf(w) << " cuts its caption \"" << label->text().toStdString() << '"';
    } else if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
        EXPECT_LE(box->sizeHint().width(), box->width())
            << NameOf(w) << " cuts its caption \"" << box->text().toStdString() << '"';
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        // The '&' only marks the mnemonic and is not drawn, so "&Email Folders" is measured as
        // "Email Folders".
        QString text = button->text();
        text.remove('&');
        EXPECT_LE(button->fontMetrics().horizontalAdvance(text) + 8, button->width())
            << NameOf(w) << " cuts its caption \"" << text.toStdString() << '"';
    }
}

void CheckChildren(const QWidget* parent) {
    QList<const QWidget*> shown;
    // Direct children only: their geometry is in the parent's coordinates, which the containment
    // and overlap tests rely on. Deeper levels are checked by the recursion.
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Hidden widgets and children that are windows of their own are not part of this layout.
        if (!child->isVisible() || child->isWindow()) continue;
        shown.append(child);
        EXPECT_TRUE(parent->rect().contains(child->geometry()))
            << NameOf(child) << " lies outside " << NameOf(parent);
        CheckCaptionFits(child);
        if (!IsControl(child)) CheckChildren(child);
    }
    // Each pair is compared once, so n siblings make n(n-1)/2 tests: three siblings give three.
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << NameOf(shown[i]) << " overlaps " << NameOf(shown[j]);
}

// Compares every pixel with the top-left one, so a window painted in one colour alone counts as
// blank.
bool IsBlank(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

}  // namespace

void ExpectSoundLayout(QWidget& window, const std::string& shotName, QSize expectedSize) {
    EXPECT_EQ(window.size(), expectedSize) << shotName;
    const QPixmap shot = window.grab();
    // Creates the output directory if needed, so the save does not fail on a fresh build tree.
    QDir().mkpath(FORM_SHOTS_DIR);
    const QString path = QString(FORM_SHOTS_DIR) + "/" + QString::fromStdString(shotName) + ".png";
    EXPECT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    EXPECT_FALSE(IsBlank(shot.toImage())) << shotName << " is blank";
    CheckChildren(&window);
}
