// Readers of laid-out EWS answers (one tag a line, element text on its own
// line). They never fail: a value that is not there, including in an answer
// that is empty, cut short or not XML at all, reads as "not found".
#pragma once

#include "mdat.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The length of the line buffers the answer readers read into.
inline constexpr size_t kAnswerLineMax = 2000;
// The longest text other than a body that an item takes from an answer.
inline constexpr size_t kTextMax = 250;

// The text of element t:<Element>, or with EntryKey the value of the entry
// <t:Entry Key="EntryKey"> (its child t:<Element> when Element is given).
// XML entities are decoded, a no-break space becomes a blank and a leading
// zero-width space is dropped; the value is cut to fit OutCap on a character
// boundary. 1 when found, else 0 (Out is then empty).
int GetElementText(const char* Answer, const char* Element, char* Out, size_t OutCap,
                   const char* EntryKey);

// The next line at *Cursor without its CR and LF, a no-break space as a
// blank, cut to fit OutCap on a character boundary; the cursor moves behind
// the line. 0 when a line was taken, 1 when the text had ended.
int NextAnswerLine(const char** Cursor, char* Out, size_t OutCap);

// Decodes the base64 text of the first element t:<Element> of the answer
// file into OutputPath. With IsRead, also the t:IsRead value (1 true, else
// 0; untouched without one). 1 when decoded, 0 when the element is missing
// or a file cannot be opened or written.
int DecodeElementToFile(const char* AnswerPath, const char* OutputPath, const char* Element,
                        int* IsRead);

// The Id and ChangeKey (empty without one) of a t:ItemId tag line, entities
// decoded; false without an Id.
bool ItemIdOfLine(const char* line, std::string* id, std::string* changeKey);

// The Id and ChangeKey of the next t:ItemId line of the open answer; 1 found,
// 0 at the end of the file.
int NextItemId(FILE* Answer, char* Id, size_t IdCap, char* ChangeKey, size_t ChangeKeyCap);

// The t:String values inside the element named, joined with ';'; empty
// without the element.
std::string ParseStringList(const char* Answer, const char* Element);
// The t:Categories values into the record's Categories. 1 when a
// t:Categories element was found.
int ParseCategories(const char* Answer, mdat* Record);

// The text of the m:ResponseCode element (the cause of an error answer);
// empty without one.
std::string ResponseCodeOf(const char* Answer);

// Removes the first element t:<Element> with everything inside it, in place.
void RemoveElement(char* Answer, const char* Element);

// One response message of an answer: the outcome of one item of the request.
struct ResponseOutcome {
    bool success = false;
    std::string code;  // the m:ResponseCode ("NoError" on success)
    std::string id, changeKey;  // the first t:ItemId inside it, when any
};

// The response messages of a laid-out answer file, in order; empty when the
// file cannot be read or holds none.
std::vector<ResponseOutcome> ResponseOutcomes(const std::string& AnswerPath);

// The whole text of the answer's t:Body element, entities decoded; empty
// without one.
std::string BodyTextOf(const char* Answer);
