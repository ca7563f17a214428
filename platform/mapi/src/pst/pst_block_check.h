// A check of every block and B-tree page of a personal folders file against
// its trailer (size, signature, CRC, block id). libpff reads a block whose
// CRC does not match without a word, so a flipped byte would change a
// message's content or hide a folder unnoticed; this walk finds them when the
// store is opened.
#pragma once

#include <string>
#include <vector>

namespace mapi::pst {

// One line for each damaged block or page, naming its block id and offset;
// empty for a sound file and for a layout the check does not know (4 KB
// pages). One pass over the block B-tree and the node B-tree, reading each
// block once with a buffer of one block.
std::vector<std::string> CheckBlocks(const std::string& path);

}  // namespace mapi::pst
