/*
 * Pages through one folder's FindItem listing. Each request asks for kPageSize items at the
 * current offset, and the answer goes to a file in the work directory. The first kHeadBytes of
 * that file decide the outcome before ReadPage consumes the rest. NextPageOffset then moves the
 * offset, preferring the server's IndexedPagingOffset. The impersonation token is checked before
 * every request, so a long walk renews it between pages.
 */
#include "find_item_pages.h"

#include "answer_readers.h"
#include "impersonation_token.h"
#include "soap_envelope.h"
#include "soap_request.h"
#include "velcore.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Example: From 0 and Added 500, with a head holding IndexedPagingOffset="480", give 480; a value
// of 0, or no attribute, gives 500. An offset not beyond From is ignored, so the walk never goes
// back.
int NextPageOffset(const char* Head, int From, size_t Added) {
    constexpr char kOffset[] = "IndexedPagingOffset=\"";
    if (const char* at = std::strstr(Head, kOffset)) {
        const long next = std::strtol(at + sizeof kOffset - 1, nullptr, 10);
        if (next > From && next <= INT_MAX) return static_cast<int>(next);
    }
    return From + static_cast<int>(Added);
}

FindItemOutcome FindItemPages(const std::string& FolderId, const std::string& FolderName,
                              const std::string& WorkDir, const std::string& AnswerName,
                              const std::string& Shape, const std::string& Restriction,
                              const std::function<size_t(FILE*)>& ReadPage) {
    const std::string answer = WorkDir + AnswerName;
    // A server may hold a page to fewer items than asked: the next page
    // starts where it says.
    for (int offset = 0;;) {
        CheckTokenExpiry();
        const std::string body = Shape + "<IndexedPageItemView MaxEntriesReturned=\"" + std::to_string(kPageSize) +
                                 "\" Offset=\"" + std::to_string(offset) + "\" BasePoint=\"Beginning\"/>" +
                                 Restriction + "<ParentFolderIds>\n<t:FolderId Id=\"" + XmlEscaped(FolderId) +
                                 "\"/>\n</ParentFolderIds>\n";
        if (!SoapRequest("FindItem", "Traversal=\"Shallow\"", body.c_str(), answer, "", 0, ""))
            return FindItemOutcome::Failed;
        FILE* in = std::fopen(answer.c_str(), "rb");
        if (!in) {
            com_Log("VL Warning: unable to open %s", answer.c_str());
            return FindItemOutcome::Failed;
        }
        // Only the head is kept in memory; rewind hands ReadPage the answer from its first byte.
        char head[kHeadBytes + 1];
        const size_t n = std::fread(head, 1, kHeadBytes, in);
        head[n] = '\0';
        std::rewind(in);
        if (std::strstr(head, "ResponseClass=\"Error\"")) {
            com_Log("VL Warning: FindItem failed in folder %s: %s", FolderName.c_str(), ResponseCodeOf(head).c_str());
            std::fclose(in);
            return FindItemOutcome::ErrorAnswer;
        }
        // Every FindItem page says whether it holds the last item; an answer
        // without the mark is not the server's listing (a proxy's page, a
        // cut answer), and taking it for the last page would lose the rest.
        const char* mark = std::strstr(head, "IncludesLastItemInRange=\"");
        const size_t added = mark ? ReadPage(in) : 0;
        const bool readOk = !std::ferror(in);
        std::fclose(in);
        // The answer file is removed before the checks below, so every later return leaves no
        // answer behind.
        std::remove(answer.c_str());
        if (!mark) {
            com_Log("VL Error: the FindItem answer at offset %d of folder %s is not an EWS answer", offset,
                    FolderName.c_str());
            return FindItemOutcome::Failed;
        }
        if (!readOk) {
            com_Log("VL Warning: unable to read %s", answer.c_str());
            return FindItemOutcome::Failed;
        }
        // mark[25] is the first character after the 25-character attribute prefix, which ends with
        // the opening quote: 't' for "true" means this page reached the last item.
        if (mark[25] == 't') return FindItemOutcome::Listed;
        if (added == 0) {
            com_Log("VL Error: FindItem page at offset %d of folder %s added no item before the last one", offset,
                    FolderName.c_str());
            return FindItemOutcome::Failed;
        }
        offset = NextPageOffset(head, offset, added);
    }
}
