// The pictures of the main window's page buttons, drawn by the console
// itself: a symbol per data type, and for the "_CHECK" pictures a green tick
// over it that tells the page is ready to migrate.
#pragma once

#include <QPixmap>

#include <string_view>

inline constexpr int kPagePictureSize = 32;

// "MAIL_NORMAL", "ADDRESSBOOK_CHECK" and their kin; a blank picture for a
// name it does not know.
QPixmap PagePicture(std::string_view name);
