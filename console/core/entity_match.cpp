/*
 * Pairs the user lists of two chosen systems and loads the pairs into the batch after the user
 * confirms. MatchEntities first checks the two drop-down indexes. It then uses one work file in
 * turn for the source list, the target list and the pair list, reading each side back into memory
 * before the file is reused. Each side's list comes from the provider at that system's index,
 * after WriteSideList checks any edit the system requires. BusyCursor keeps the hourglass on
 * during the work and is restored before every warning or question.
 */
#include "entity_match.h"

#include "delimited_grids.h"
#include "pair_list.h"
#include "user_list.h"
#include "user_matcher.h"

#include <cstdio>
#include <optional>

namespace {

// The hourglass for the length of a match; restored before any message and
// at every end.
class BusyCursor {
public:
    // The cursor keeps a reference to the callback, so the context must outlive it. A null
    // callback makes every switch a no-op.
    explicit BusyCursor(const std::function<void(bool)>& busy) : busy_(busy) {
        if (busy_) busy_(true);
    }
    ~BusyCursor() { Restore(); }
    void Restore() {
        // on_ makes Restore take effect once: after a warning path restores early, the destructor
        // does not switch the hourglass off again.
        if (busy_ && on_) busy_(false);
        on_ = false;
    }

private:
    const std::function<void(bool)>& busy_;
    bool on_ = true;
};

// One side's list into the work file through its provider; nonzero when
// written. A side left at "Please select" has nothing to write and passes.
int WriteSideList(int system, const std::string& edit, const EntityMatchContext& context,
                  const std::string& workFile, BusyCursor& cursor) {
    // A "Please select" side returns success without writing anything to the work file.
    if (system == static_cast<int>(UserSystem::kPleaseSelect)) return 1;
    // MatchEntities has already range-checked system with IsSystem, so this index is in bounds.
    const UserSystemChoice& choice = kUserSystems[static_cast<size_t>(system)];
    if (!choice.missingEdit.empty() && edit.empty()) {
        // The cursor is restored before the warning, so the message never appears under the
        // hourglass.
        cursor.Restore();
        context.prompter.Warn(std::string(choice.missingEdit));
        return 0;
    }
    const UserListProvider& provider = context.providers[static_cast<size_t>(system)];
    // An empty provider slot counts as failure, the same as a provider that returns 0.
    return provider ? provider(edit, workFile) : 0;
}

// Reads the side's list from the work file, logging each user with /DEBUG.
std::vector<UserRecord> ReadSideList(const char* heading, const std::string& workFile,
                                     const EntityMatchContext& context) {
    std::vector<UserRecord> users;
    if (context.debugLog) context.debugLog(heading);
    ReadUserList(workFile, users);
    if (context.debugLog)
        for (const UserRecord& user : users)
            context.debugLog("    " + user.address + "; " + user.name + "; " + user.logon);
    return users;
}

bool IsSystem(int index) { return index >= 0 && static_cast<size_t>(index) < kUserSystemCount; }

}  // namespace

std::string ImportQuestion(size_t sources, size_t targets, size_t matches) {
    return std::to_string(sources) + " source users, " + std::to_string(targets) + " target users, " +
           std::to_string(matches) + " matches.\nPerform import?";
}

bool MatchEntities(const EntityMatchSides& sides, const EntityMatchContext& context,
                   std::vector<BatchRow>& batch, BatchGridModel& grid) {
    ConsolePrompter& prompter = context.prompter;
    // Out-of-range indexes fail silently, without any warning.
    if (!IsSystem(sides.source) || !IsSystem(sides.target)) return false;
    if (sides.source == static_cast<int>(UserSystem::kPleaseSelect)) {
        prompter.Warn(std::string(kNoSourceSystem));
        return false;
    }
    if (sides.source == sides.target) {
        prompter.Warn(std::string(kSameSystems));
        return false;
    }

    BusyCursor cursor(context.busy);
    // Without the private directory there is no safe place for the lists.
    const std::string workFile =
        context.temporaryDirectory.empty() ? std::string() : context.temporaryDirectory + std::string(kUserListWorkFile);
    std::vector<UserRecord> sources;
    if (!workFile.empty()) {
        // The work file is removed first, so a provider that writes nothing cannot leave an
        // earlier list to be read back.
        std::remove(workFile.c_str());
        const int written = WriteSideList(sides.source, sides.sourceEdit, context, workFile, cursor);
        sources = ReadSideList("Source users (address, name, logon):", workFile, context);
        // The list is read, and logged under /DEBUG, even when the provider failed. It is then
        // discarded, so a failed write counts as an empty source list.
        if (!written) sources.clear();
    }
    if (sources.empty()) {
        cursor.Restore();
        prompter.Warn(std::string(kNoSourceUsers));
        return false;
    }

    std::remove(workFile.c_str());
    // Only a failed target write is reported. An empty target list still goes on to matching with
    // zero targets.
    if (!WriteSideList(sides.target, sides.targetEdit, context, workFile, cursor)) {
        cursor.Restore();
        prompter.Warn(std::string(kNoTargetUsers));
        return false;
    }
    const std::vector<UserRecord> targets = ReadSideList("Target users (address, name, logon):", workFile, context);

    // The pair list overwrites the work file. When it yields nothing, the match ends with no
    // message, and the cursor's destructor restores the hourglass.
    const std::optional<size_t> matched = WritePairList(workFile, sources, targets, MatchUsers(sources, targets));
    if (!matched) return false;

    cursor.Restore();
    if (!prompter.Confirm(ImportQuestion(sources.size(), targets.size(), *matched))) return false;
    BatchRowsGrid rows(batch);
    // A No or a failed load returns before any Migrated mark is cleared.
    if (!LoadDelimitedPath(workFile, rows, kBatchLoad, prompter)) return false;
    grid.ClearAllMarks();
    return true;
}
