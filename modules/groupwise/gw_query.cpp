/*
 * Runs a GroupWise query until it completes or a deadline passes, then hands back its message
 * list. The account creates the query, the expression is set before Start, and the loop polls
 * Completed, sleeping and calling Refresh between polls.
 */
#include "gw_query.h"

#include "gw_clock.h"
#include "velcore.h"

namespace {

constexpr int kPollMs = 20;

}  // namespace

bool RunGwQuery(gw::IGWAccount* Account, const std::string& Expression, int LimitMs, const char* TimeoutLog,
                gw::IGWMessageList** Out) {
    *Out = nullptr;
    Ref<gw::IGWQuery> query;
    if (com::Failed(OpenAs(gw::IID_IGWQuery, &query.p, [&](com::IDispatch** o) { return Account->CreateQuery(o); })))
        return false;
    com::Bstr expression(com::SysAllocString(com::Utf8ToUtf16(Expression).c_str()));
    if (!expression.p) throw std::bad_alloc();
    if (com::Failed(query->put_Expression(expression.p)) || com::Failed(query->Start())) return false;
    GwClock& clock = Clock();
    // The deadline is absolute, so time spent in Refresh counts too; with LimitMs 0, Completed is
    // checked once and the loop never sleeps.
    const long long deadline = clock.NowMs() + LimitMs;
    for (;;) {
        com::VARIANT_BOOL done = com::VARIANT_FALSE;
        if (com::Failed(query->get_Completed(&done))) return false;
        if (done) break;
        if (clock.NowMs() >= deadline) {
            com_Log("%s", TimeoutLog);
            break;
        }
        clock.SleepMs(kPollMs);
        query->Refresh();
    }
    return com::Succeeded(
        OpenAs(gw::IID_IGWMessageList, Out, [&](com::IDispatch** o) { return query->get_QueryMessages(o); }));
}
