#include "job_plan.h"

#include "batch_variables.h"
#include "dir_paths.h"
#include "folder_name.h"
#include "item_store_name.h"
#include "job_item_filters.h"
#include "secret_switches.h"
#include "switch_strings.h"
#include "system_tables.h"

#include <algorithm>

namespace {

// The system a page has chosen, or -1.
int SystemOfPage(int page, const std::string& code) {
    const int row = FindSystemRow(page, code);
    return row > 0 ? SystemTable(page)[row].system : -1;
}

// One side's logon of data type `d` as a job of the row `row` sees it.
velcore::SideLogon SideOf(const JobPlanInput& in, const BatchRow* row, int d, int pageIndex) {
    const PageConfiguration& page = in.configuration->pages[pageIndex];
    const auto substitute = [&](std::string_view value) { return SubstituteVariables(value, row, in.now); };
    velcore::SideLogon s;
    s.system = SystemOfPage(pageIndex, page.code);
    s.tag = page.code;
    s.adrType = AdrTypeOf(d, page.code);
    s.userId = substitute(page.userId);
    s.password = substitute(page.password);
    s.database = sys::AnchoredDatabasePath(substitute(page.database));
    s.misc = substitute(page.misc);
    s.checkValue = page.checkValue ? 1 : 0;
    return s;
}

// The store an earlier version named for `source`, when it can have held
// this source's items alone: no other source of the configuration (another
// batch row's, another data type's) that is another mailbox was given its
// name. Empty when another could have shared it: its entries would make
// this job pass over items it never migrated.
std::string EarlierStoreOfSourceAlone(const JobPlanInput& in, const velcore::SideLogon& source) {
    const std::string earlier = EarlierItemStoreFileName(source);
    const std::string own = ItemStoreFileName(source);
    std::vector<const BatchRow*> rows{in.batchRow};
    if (in.batchRow) {
        rows.clear();
        for (const BatchRow& row : in.configuration->batch) rows.push_back(&row);
    }
    for (const BatchRow* row : rows)
        for (int d = 0; d < static_cast<int>(kDataTypeCount); ++d) {
            if (!in.configuration->enable[d]) continue;
            const velcore::SideLogon other = SideOf(in, row, d, 2 * d);
            if (EarlierItemStoreFileName(other) == earlier && ItemStoreFileName(other) != own) return "";
        }
    return in.duplicatesDir + earlier;
}

}  // namespace

int AdrTypeOf(int dataType, const std::string& code) {
    switch (dataType) {
        case velcore::DATA_ADDRESSBOOK: return AdrTypeOfCode(code);
        case velcore::DATA_CALENDAR: return 99;
        case velcore::DATA_TASKS: return 100;
        default: return 0;
    }
}

JobPlan PlanJobs(const JobPlanInput& in) {
    JobPlan plan;
    const Configuration& c = *in.configuration;
    const auto substitute = [&](std::string_view value) {
        return SubstituteVariables(value, in.batchRow, in.now);
    };
    const SwitchString switches = BuildJobString(*in.options, substitute, in.extraArguments);
    if (!switches.ok()) {
        plan.problem = switches.refused;
        return plan;
    }
    for (int d = 0; d < static_cast<int>(kDataTypeCount); ++d) {
        if (!c.enable[d]) continue;
        velcore::JobDescription job;
        job.dataType = static_cast<velcore::DataType>(d);
        job.source = SideOf(in, in.batchRow, d, 2 * d);
        job.target = SideOf(in, in.batchRow, d, 2 * d + 1);
        if (job.source.system < 0 || job.target.system < 0) {
            plan.problem = "data type " + std::to_string(d) + " has no source or no target system";
            plan.jobs.clear();
            return plan;
        }
        job.switches = switches.text;
        plan.problem = ApplyJobFilters(*in.options, job);
        if (!plan.problem.empty()) {
            plan.jobs.clear();
            return plan;
        }
        job.workDir = in.workDir;
        job.duplicateStore = in.duplicatesDir + ItemStoreFileName(job.source);
        job.earlierDuplicateStore = EarlierStoreOfSourceAlone(in, job.source);

        // A list that shows folders converts only the checked ones; the mail
        // page's free-text list converts every line.
        if (d == velcore::DATA_MAIL && c.folderTextInUse) {
            job.hasConvertList = !c.folderText.empty();
            for (const std::string& line : c.folderText)
                job.convertFolders.push_back(EscapeFolderName(line));
        } else {
            job.hasConvertList = !c.convertLists[d].empty();
            for (const FolderItem& item : c.convertLists[d])
                if (item.checked) job.convertFolders.push_back(EscapeFolderName(item.path));
        }
        for (const std::string& line : c.exclude)
            if (!line.empty()) job.excludeFolders.push_back(EscapeFolderName(line));
        for (const PairRow& row : c.folderMap)
            if (!row.oldText.empty())
                job.folderMap.emplace_back(EscapeFolderName(row.oldText), EscapeFolderName(row.newText));
        for (const PairRow& row : c.translation)
            if (!row.oldText.empty()) job.translation.emplace_back(row.oldText, row.newText);
        plan.jobs.push_back(std::move(job));
    }
    if (plan.jobs.empty()) plan.problem = "no data type is enabled for migration";
    return plan;
}

std::string ShownAccount(const std::string& userId, const std::string& database) {
    return userId.empty() ? velcore::MaskedSourceText(database) : userId;
}
