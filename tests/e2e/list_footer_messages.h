// Two messages whose second text is a mailing list's footer: after an
// attachment, and in a multipart of its own after an HTML body with its
// plain alternative. The footers are words no other part holds, for
// count_items_holding.py to find in a store's dump.
#pragma once

#include <string>

inline constexpr char kFooterAfterTheFile[] = "FooterAfterTheFile";
inline constexpr char kFooterInItsOwnMultipart[] = "FooterInItsOwnMultipart";

inline std::string FooterMessageHead(const std::string& Subject) {
    return "From: Ann Lee <ann@acme.example>\r\nTo: Bob <bob@acme.example>\r\nSubject: " + Subject +
           "\r\nDate: Sat, 02 Mar 2024 12:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n";
}

inline std::string FooterAfterTheFileMessage() {
    return FooterMessageHead("footer after a file") +
           "--m\r\nContent-Type: text/plain\r\n\r\nThe figures are in.\r\n"
           "--m\r\nContent-Type: application/pdf; name=\"f.pdf\"\r\nContent-Disposition: attachment; "
           "filename=\"f.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
           "--m\r\nContent-Type: text/plain\r\n\r\n" + kFooterAfterTheFile + "\r\n--m--\r\n";
}

inline std::string FooterInItsOwnMultipartMessage() {
    return FooterMessageHead("footer in a multipart") +
           "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
           "--a\r\nContent-Type: text/plain\r\n\r\nThe figures are in.\r\n"
           "--a\r\nContent-Type: text/html\r\n\r\n<p>The figures are in.</p>\r\n--a--\r\n"
           "--m\r\nContent-Type: multipart/mixed; boundary=\"n\"\r\n\r\n"
           "--n\r\nContent-Type: text/plain\r\n\r\n" + kFooterInItsOwnMultipart + "\r\n--n--\r\n--m--\r\n";
}
