// Paged FindItem over one folder: pages of up to 500 from offset 0, each
// from the offset the page before it gave, until the server says the last
// item is in range, each page handed to a reader.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// The items or folders one Find request asks for, and the bytes read from
// the head of an answer to learn its outcome.
inline constexpr int kPageSize = 500;
inline constexpr size_t kHeadBytes = 4096;

// The offset of the page after the one at From whose answer starts with
// Head: the IndexedPagingOffset the server gave, or, when it names none
// beyond From, From and the Added entries of the page.
int NextPageOffset(const char* Head, int From, size_t Added);

enum class FindItemOutcome {
    Listed,       // every page was read
    ErrorAnswer,  // the server answered a page with an error response (logged)
    Failed,       // a transfer failed, or an answer could not be read or was no listing
};

// Walks the folder FolderId (FolderName names it in log lines) with the
// ItemShape element Shape and the Restriction element (empty for none),
// answers in WorkDir/AnswerName. ReadPage reads one laid-out answer and
// tells how many entries of it were new; a page with none before the last
// one ends the walk as failed (logged), so a server that repeats a page
// cannot loop it. An answer that does not say whether it holds the last
// item is no listing page: the walk fails.
FindItemOutcome FindItemPages(const std::string& FolderId, const std::string& FolderName,
                              const std::string& WorkDir, const std::string& AnswerName,
                              const std::string& Shape, const std::string& Restriction,
                              const std::function<size_t(FILE*)>& ReadPage);
