// One job at a time writes a target file or directory: the job takes a lock
// there at its logon (held_lock.h, gone with the process), and a second job
// is refused, naming the target and the process writing it.
#pragma once

#include "held_lock.h"

#include <string>

// Takes `lock` on `lockPath` for the job writing `target`. False (logged as
// a "VL Error: " line naming `target`, and the process when another job
// holds it) when it cannot be taken.
bool HoldTargetForJob(sys::HeldLock& lock, const std::string& lockPath, const std::string& target);
