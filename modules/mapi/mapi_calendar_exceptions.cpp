#include "mapi_calendar_exceptions.h"

#include "mapi_handles.h"
#include "mapi_named_props.h"
#include "mapi_prop_values.h"
#include "mapi_write_tags.h"
#include "mapi_write_text.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

#include <iterator>
#include <string>

using namespace mapi;
using namespace write_tags;

namespace {

constexpr char kExceptionClass[] = "IPM.OLE.CLASS.{00061055-0000-0000-C000-000000000046}";
constexpr LONG kAttachmentIsException = 0x2;  // afException of PR_ATTACHMENT_FLAGS
constexpr LONG kNotRendered = -1;
constexpr ULONG PR_EXCEPTION_REPLACETIME = 0x7FF90040;
constexpr ULONG PR_START_DATE = 0x00600040, PR_END_DATE = 0x00610040;
constexpr size_t kTextChars = 255;

// The embedded appointment: the occurrence's own title, place and times
// (UTC), and the original start it replaces. False when it was not saved.
bool FillOccurrence(IMessage* m, const mdat& r, const mdat_breakout& b, const std::string& title,
                    const std::string& place) {
    const std::u16string wideTitle = WideText(title, kTextChars);
    SPropValue values[] = {PropText(PR_MESSAGE_CLASS_A, kExceptionClass), PropWide(PR_SUBJECT_W, wideTitle),
                           PropTime(PR_START_DATE, b.BoStart), PropTime(PR_END_DATE, b.BoEnd)};
    if (m->SetProps(static_cast<ULONG>(std::size(values)), values, nullptr) != S_OK) return false;
    const auto time = [&](int set, int id, const FILETIME& t) { SetNamedProp(set, m, id, "", 0, &t, NPK_SYSTIME); };
    time(NPS_APPOINTMENT, 0x820D, b.BoStart);
    time(NPS_APPOINTMENT, 0x820E, b.BoEnd);
    time(NPS_APPOINTMENT, 0x8228, b.BoOrig);
    time(NPS_COMMON, 0x8516, b.BoStart);
    time(NPS_COMMON, 0x8517, b.BoEnd);
    SetNamedProp(NPS_APPOINTMENT, m, 0x8208, place, 0, nullptr, NPK_UNICODE);
    SetNamedProp(NPS_APPOINTMENT, m, 0x8213, "", com_FTDifference(&b.BoStart, &b.BoEnd), nullptr, NPK_LONG);
    SetNamedProp(NPS_APPOINTMENT, m, 0x8205, "", r.freetime, nullptr, NPK_LONG);
    // An occurrence of a whole-day series moved to a time of day is timed.
    SetNamedProp(NPS_APPOINTMENT, m, 0x8215, "", IsWholeDay(r) && IsWholeDayOccurrence(b) ? 1 : 0, nullptr,
                 NPK_BOOLEAN);
    return m->SaveChanges(0) == S_OK;
}

bool AttachOne(IMessage* series, const mdat& r, const PatternException& e) {
    const mdat_breakout& b = *r.BreakoutList[e.breakout];
    const std::string title = e.subject.empty() ? r.ApptTitle : e.subject;
    const std::string place = e.location.empty() ? r.Location : e.location;
    ULONG number = 0;
    IAttach* rawAttach = nullptr;
    HRESULT hr = series->CreateAttach(nullptr, 0, &number, &rawAttach);
    MapiRef<IAttach> attach(rawAttach);
    IUnknown* rawInner = nullptr;
    if (hr == S_OK) hr = attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY, &rawInner);
    MapiRef<IUnknown> inner(rawInner);
    if (hr == S_OK && !FillOccurrence(static_cast<IMessage*>(inner.get()), r, b, title, place)) hr = MAPI_E_CALL_FAILED;
    // The attachment's times are on the series' clock, as Outlook keeps
    // them (the embedded appointment's are UTC): the reader finds each
    // occurrence by the day of the time it replaces.
    const std::u16string name = WideText(title, kTextChars);
    SPropValue values[] = {PropLong(PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG),
                           PropWide(PR_DISPLAY_NAME_W, name),
                           PropLong(PR_RENDERING_POSITION, kNotRendered),
                           PropBool(PR_ATTACHMENT_HIDDEN, true),
                           PropLong(PR_ATTACHMENT_FLAGS, kAttachmentIsException),
                           PropTime(PR_EXCEPTION_REPLACETIME, e.original),
                           PropTime(PR_EXCEPTION_STARTTIME, e.start),
                           PropTime(PR_EXCEPTION_ENDTIME, e.end)};
    if (hr == S_OK) hr = attach->SetProps(static_cast<ULONG>(std::size(values)), values, nullptr);
    if (hr == S_OK) hr = attach->SaveChanges(0);
    if (hr != S_OK) com_Log("VL Warning: the changed occurrence of %s could not be attached: %lu", title.c_str(), HresultCode(hr));
    return hr == S_OK;
}

}  // namespace

bool AttachExceptions(const mdat& Record, const RecurrenceBlobs& Pattern, IMessage* Series) {
    bool all = true;
    for (const PatternException& e : Pattern.exceptions) all = AttachOne(Series, Record, e) && all;
    return all;
}
