// Recipients of GroupWise items and group members, as the record keeps them.
#pragma once

#include "mdat.h"

#include <string>

// Cleans a name and address pair as GroupWise hands them out: gateway
// suffixes, quoted addresses and "Name <address>" forms.
void DedupEmail(std::string& Name, std::string& Address);

// Adds one recipient of RecipType unless the record holds MaxRecipients.
void AddGWRecipient(mdat* Record, int RecipType, std::string Name, std::string Address,
                    int MaxRecipients);
