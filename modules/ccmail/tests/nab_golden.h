// The NAB writer's own header and a distribution list's rows, hand-laid: 25
// fields for an entry and a list's opening row, 24 for its members and
// closing row.
#pragma once

#include <string>

const std::string kGoldenNabHeader =
    "\xEF\xBB\xBF:::TAGMAP:::0FFE0003:***,3001001E:Name,3A06001E:First Name,3A11001E:Last Name,"
    "3002001E:E-Mail Type,3A08001E:Office Phone Number,3A23001E:Fax Number,"
    "3A1C001E:Cellular Phone Number,3A09001E:Home Phone Number,3A16001E:Organization,"
    "3A18001E:Department,3A17001E:Title,3A29001E:Address,3A27001E:City,3A28001E:State,"
    "3A2A001E:Zip Code,3A26001E:Country,3003001E:E-Mail Address,3A56101F:E-Mail Addresses,"
    "3004001E:Comments,3A5D001E:Home Address,3A59001E:Home City,3A5C001E:Home State,"
    "3A5B001E:Home ZIP,3A5A001E:Home Country\r\n";

const std::string kGoldenListRows =
    "\"G>\",\"Team\",\"\",\"\",\"MAPIPDL\",\"\",\"\",\"\",\"\",\"\",\"\",\"Team\",\"\",\"\",\"\","
    "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\", \"\"\r\n"
    "\"UT\",\"Bob\",\"\",\"\",\"SMTP\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
    "\"bob@example.com\",\"\",\"\",\"\",\"\",\"\", \"\"\r\n"
    "\"UT\",\"Cy Young\",\"\",\"\",\"SMTP\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
    "\"\",\"cy@example.com\",\"\",\"\",\"\",\"\",\"\", \"\"\r\n"
    "\"G<\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
    "\"\",\"\",\"\",\"\",\"\", \"\"\r\n";
