// What a system picker shows and answers, without widgets: the list of one
// system table as sections and items, the row index behind an item, the text
// shown for a choice and the system a chosen row stands for.
#pragma once

#include <string>
#include <string_view>

// An item's place in a picker's list: the section counted from 0 and the item
// within it; -1 where there is none.
struct ListPosition {
    int section = -1;
    int item = -1;

    bool operator==(const ListPosition&) const = default;
};

// The list position of a row index of the table of dataType. A heading gives
// its section and item -1.
ListPosition ListPositionOfRow(int dataType, int row);
// The row index of a list position, or -1 when the table has no such item.
int RowOfListPosition(int dataType, ListPosition position);

// A row's item text in the list: the part from the first '(' on is italic,
// "Name<i>(rest </i>".
std::string PickerItemMarkup(std::string_view display);
// The text a picker shows for a chosen item: its markup with every
// angle-bracketed tag removed.
std::string ShownText(std::string_view markup);

// The text a picker shows with no system chosen.
inline constexpr std::string_view kNoSystemText = "Please select...";
// The help topic of the row "Select for more information...".
inline constexpr int kMoreInformationTopic = 810;

// The system a picker's choice stands for. system is -1 for no system; for
// the row "Select for more information..." moreInformation is set, the
// caller opens its help topic and puts the picker back to the earlier choice.
struct ChosenSystem {
    int system = -1;
    std::string code;
    int adrType = 0;
    bool moreInformation = false;
};

// The chosen system of the row index `row` of the table of dataType. The
// address-book format is the code's on address-book pages, 0 on e-mail
// pages, 99 on calendar and 100 on task pages.
ChosenSystem ChosenSystemOfRow(int dataType, int row);

// The help topic the picker's help button opens: the chosen row's topic, or
// the page's (100 e-mail, 110 address book, 120 calendar, 130 tasks).
int SystemHelpTopic(int dataType, int row);
