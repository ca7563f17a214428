// Pairs each source user with a target user by address and name.
#pragma once

#include "user_list.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The address up to its first '@', or the whole address without one.
std::string_view LocalPart(std::string_view address);

// For each source user in order, the index of its target user, or nothing.
// The target is the first in target order for which one of these holds,
// case ignored: the local parts are equal, the names are equal, the source
// name equals the target local part, or the source local part equals the
// target name. An empty text equals nothing, so users without address or
// name are never paired by them. Several sources may share a target. Linear
// in the two lists: the targets are looked up by hash, not scanned.
std::vector<std::optional<size_t>> MatchUsers(const std::vector<UserRecord>& sources,
                                              const std::vector<UserRecord>& targets);
