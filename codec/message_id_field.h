// The record's Message-ID field holds 127 characters; a longer id is kept
// there cut but well formed, and whole in the headers part, where writers
// that can hold it take it from.
#pragma once

#include "mdat.h"

#include <string>
#include <string_view>

// Sets Record's MessageId to Id. An id the field cannot hold is cut to one
// that stays an id ("<" left part, a digest of the whole id, "@" right
// part ">"), distinct for distinct ids, and a warning names the message.
void KeepMessageId(mdat* Record, std::string_view Id);

// The Message-ID as the message came: the headers part's whole field when
// the record holds the cut of it, else the record's own MessageId.
std::string WholeMessageId(const mdat* Record, const char* WorkDir);
