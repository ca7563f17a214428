// HTML from mail made safe to place inside an archive page of ours.
//
// The body is parsed as a browser parses it (HTML5, libgumbo) and written back
// with only the elements and attributes of an allow-list: text formatting,
// tables, lists, links to http, https and mailto, images whose source is a
// file of the archive or a cid: part of the message. Scripts, styles that load
// content, event handlers, forms, frames and other URLs are dropped; comments
// too. What the body leaves open is closed, so nothing it holds reaches the
// page around it or the next message.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

// The links of a message's inline images: Content-ID (without its angle
// brackets) to the URL its archived file is linked under. An image whose
// source is "cid:" and one of these ids is shown from that file.
using InlineImages = std::map<std::string, std::string, std::less<>>;

// The body's content, rewritten by the allow-list.
std::string SanitizedHtml(std::string_view html, const InlineImages& images = {});

// Copies an HTML body (UTF-8), sanitized, into a page under the page's own
// line rules (CopyPartIntoPage).
void CopySanitizedHtmlIntoPage(std::string_view html, std::FILE* out, const InlineImages& images = {});
