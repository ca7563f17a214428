// The file of a job's store of migrated items. A store belongs to one source
// mailbox: its name is made of every source logon field that tells one
// mailbox from another, so that rows of different mailboxes never share a
// store and a re-run of a row finds its own.
#pragma once

#include "job.h"

#include <string>

// "migrated-<readable part>-<digest>.db": the readable part is the user and
// the database path (an HTTP source's URL without its password), bytes
// outside [A-Za-z0-9._-] as '_', its end kept when it is long; the digest
// (32 hexadecimal digits of a SHA-256) is of the system and its code, the
// user, the database or path, and the server or other field, with the
// password of an HTTP source left out.
std::string ItemStoreFileName(const velcore::SideLogon& source);

// The name earlier versions gave the store: the user, or the database text
// when there is no user, cleaned and cut at 120 characters. Several
// mailboxes could share it.
std::string EarlierItemStoreFileName(const velcore::SideLogon& source);
