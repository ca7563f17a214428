// What the item writers share: the start of a CreateItem body, categories
// and extended properties, and the send with its resends.
#pragma once

#include "answer_readers.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// "<SavedItemFolderId>" naming the target folder, then "<Items>". False when
// a write failed.
bool WriteSavedItemFolder(FILE* Request);

// The ';'-separated values as the t:String entries of the element named
// (leading blanks dropped, empty tokens left out); nothing for none. False
// when a write failed.
bool WriteStringList(FILE* Request, const char* Element, const char* Values);
// The ';'-separated categories as t:Categories.
bool WriteCategories(FILE* Request, const char* Categories);

// One t:ExtendedProperty by tag; Value is written escaped.
bool WriteTaggedProperty(FILE* Request, const char* Tag, const char* Type, const std::string& Value);

// The request "via VL" marks every item the module creates with.
bool WriteCreatorProperty(FILE* Request);

// How one CreateItem post ended.
enum class CreateSent {
    Answered,      // status 200 with the answer whole: its response messages tell
    Refused,       // an error status below 500: the server did not carry the request out
    ServerFailed,  // status 500 or higher: the server failed the request
    Lost,          // the answer broke off, or held no response message: the server may have created the items
};

// Posts the CreateItem body file once; Outcomes gets the response messages
// of an answered post.
CreateSent PostCreateItem(const std::string& Attributes, const std::string& BodyPath,
                          const std::string& AnswerPath, const std::string& Name,
                          std::vector<ResponseOutcome>* Outcomes);

// Sends the CreateItem body file of one item, created with ItemKey (empty
// for none) in the target folder. A post whose outcome is unknown (the answer
// broke off, or a status of 500 or higher) is followed by a look into the
// folder: an item it holds with the key (whole or partial) is answered as
// created, and only when it holds none is the body resent, up to /D261
// times, after 2, 3, 4 ... seconds, with "VL Info: retrying %s (%s)" (Kind
// and Name) logged; BeforeResend, when given, may rewrite the body first. An
// item without a key is resent only after a server failure. The response
// messages of the last answer, empty when no answer came with status 200.
std::vector<ResponseOutcome> SendCreateItem(const std::string& Attributes, const std::string& BodyPath,
                                            const std::string& AnswerPath, const char* Kind,
                                            const std::string& Name, const std::string& ItemKey,
                                            const std::function<bool()>& BeforeResend = {});

// Closes a request file; false when the close (or an earlier write) failed.
bool CloseRequest(FILE* Request);
