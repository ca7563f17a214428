/*
 * Draws the 32-pixel page button pictures on a transparent pixmap. The name is split at its last
 * underscore: the part before it picks one of four drawing functions, and a '_CHECK' suffix adds a
 * green tick painted over the symbol.
 */
#include "page_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int S = kPagePictureSize;

// Each function draws in the S by S square with the grey pen PagePicture sets; the envelope, for
// example, is 25 by 17 pixels at (3, 8).
void DrawMail(QPainter& p) {
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(3, 8, S - 7, S - 15);
    p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(S / 2, S / 2 + 2), QPoint(S - 4, 8)}));
}

void DrawAddressBook(QPainter& p) {
    p.setBrush(QColor(120, 150, 200));
    p.drawRect(6, 3, S - 12, S - 6);
    p.setBrush(QColor(250, 250, 240));
    p.drawEllipse(QPoint(S / 2, 12), 4, 4);
    p.drawChord(QRect(S / 2 - 7, 17, 14, 12), 0, 180 * 16);
}

void DrawCalendar(QPainter& p) {
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(3, 5, S - 7, S - 9);
    p.setBrush(QColor(200, 60, 60));
    p.drawRect(3, 5, S - 7, 6);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) p.drawPoint(8 + col * 5, 15 + row * 4);
}

void DrawTaskList(QPainter& p) {
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(5, 3, S - 11, S - 6);
    for (int line = 0; line < 4; ++line) p.drawLine(9, 9 + line * 5, S - 10, 9 + line * 5);
}

void DrawTick(QPainter& p) {
    // A 4-pixel round-capped pen replaces the grey outline pen, so the tick is drawn last.
    QPen pen(QColor(20, 150, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawPolyline(QPolygon({QPoint(S / 2, S - 10), QPoint(S / 2 + 5, S - 4), QPoint(S - 2, S - 16)}));
}

}  // namespace

QPixmap PagePicture(std::string_view name) {
    QPixmap picture(S, S);
    picture.fill(Qt::transparent);
    const size_t underscore = name.rfind('_');
    // With no underscore, substr takes the whole name, so 'MAIL' alone draws the envelope without
    // a tick.
    const std::string_view symbol = name.substr(0, underscore);
    void (*draw)(QPainter&) = symbol == "MAIL"          ? DrawMail
                              : symbol == "ADDRESSBOOK" ? DrawAddressBook
                              : symbol == "TIMEDATE"    ? DrawCalendar
                              : symbol == "TASKLIST"    ? DrawTaskList
                                                        : nullptr;
    // An unknown symbol returns the transparent picture, even when the name ends in '_CHECK'.
    if (!draw) return picture;
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    draw(p);
    if (underscore != std::string_view::npos && name.substr(underscore) == "_CHECK") DrawTick(p);
    // Painting ends before the pixmap is returned.
    p.end();
    return picture;
}
