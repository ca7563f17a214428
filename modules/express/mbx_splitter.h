// Outlook Express mail files (MBX): an optional 100-byte header beginning
// "JMF6", then messages, each starting at a line that begins "From -" (in
// any case). Messages are copied byte for byte, line ends, TABs and lines of
// any length included; only the start of each line is looked at, for the
// separator. The file is streamed.
#pragma once

#include "store_message.h"

#include <string>

// The messages of the MBX file at path: each is written to messageFile and
// handed to take. A message begins with its separator line, except the first
// of a file without the header, whose leading "From -" line is dropped (a
// first line that is not one stays part of the message). A file with no
// bytes after its header holds no message.
StoreRead ReadMbxMessages(const std::string& path, const std::string& messageFile, const StoreMessageHandler& take);

// The lines after the header that begin "From -" (any case); 1 for a file
// that ends inside its header (a message it held cannot be read); 0 when the
// file does not open.
int CountMbxMessages(const std::string& path);
