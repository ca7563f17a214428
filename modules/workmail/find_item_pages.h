// Paged FindItem over one folder: pages of 500 from offset 0 until the
// server says the last item is in range, each page handed to a reader.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// The items or folders one Find request asks for, and the bytes read from
// the head of an answer to learn its outcome.
inline constexpr int kPageSize = 500;
inline constexpr size_t kHeadBytes = 4096;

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
