// ReadRecurrencePattern: the pattern blob of a source appointment into the
// record's recurrence fields and breakouts.
#include "little_endian.h"
#include "mapi/mapi_codepage.h"
#include "mapi/mapi_text.h"
#include "mapi_attachments.h"
#include "mapi_handles.h"
#include "mapi_recurrence.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr int kMaxZoneApartMinutes = 26 * 60;  // UTC-12 to UTC+14
// Exception flags: the optional fields an exception record carries, in the
// order they follow it. Subject and location are counted strings.
constexpr uint16_t kFlagSubject = 0x0001;
constexpr uint16_t kFlagLocation = 0x0010;
constexpr uint16_t kFlagLastKnown = 0x0200;
// Flags from here on are none the pattern knows: the exception list ends.
constexpr uint16_t kFlagsUnknown = 0x0400;
// Writers from this version on give each extended exception a highlight.
constexpr uint32_t kChangeHighlightWriter = 0x00003009;

// Little-endian fields read one after another; a field that would end past
// the blob fails and leaves the cursor where it was.
class BlobCursor {
public:
    BlobCursor(const uint8_t* blob, size_t length) : blob_(blob), length_(length) {}
    bool U16(uint16_t& out) {
        if (!Has(2)) return false;
        out = ReadLe16(blob_ + at_);
        at_ += 2;
        return true;
    }
    bool U32(uint32_t& out) {
        if (!Has(4)) return false;
        out = ReadLe32(blob_ + at_);
        at_ += 4;
        return true;
    }
    bool Skip(size_t bytes) {
        if (!Has(bytes)) return false;
        at_ += bytes;
        return true;
    }
    bool Bytes(size_t count, std::string& out) {
        if (!Has(count)) return false;
        out.assign(reinterpret_cast<const char*>(blob_ + at_), count);
        at_ += count;
        return true;
    }
    // A block of a 32-bit size and that many bytes, passed over.
    bool SkipSizedBlock() {
        uint32_t size = 0;
        return U32(size) && Skip(size);
    }

private:
    bool Has(size_t bytes) const { return bytes <= length_ - at_; }
    const uint8_t* blob_;
    size_t length_;
    size_t at_ = 0;
};

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A text into a record field, cut to fit between UTF-8 characters.
void PutText(char* field, size_t size, const std::string& text) {
    size_t length = std::min(text.size(), size - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// What an exception changes besides its times, as its records give it.
struct ExceptionTexts {
    int breakout = -1;
    uint16_t flags = 0;
    std::string subject, location;  // 8-bit, in the item's code page
};

FILETIME Midnight(FILETIME date) {
    TruncateToMidnight(&date);
    return date;
}

// Bytes of the PatternTypeSpecific field of a pattern type.
size_t SpecificBytes(uint16_t patternType) {
    switch (patternType) {
        case 0x0: return 0;
        case 0x3:
        case 0xB: return 8;  // day mask and week of the month
        default: return 4;
    }
}

class PatternReader {
public:
    PatternReader(const uint8_t* blob, size_t length, mdat* record, const ItemZone& zone)
        : in_(blob, length), r_(*record), zone_(zone) {}

    const ItemZone& Zone() const { return zone_; }

    void Read() {
        if (!ReadFixedPart()) return;
        bool complete = ReadDeleted();
        if (invalid_) return;
        complete = complete && ReadModified() && ReadExceptions();
        FinishDeleted();
        if (!complete) {
            Warn();
            return;
        }
        if (r_.breakouts >= MAX_BREAKOUTS) return;
        // The series ends with the last minute of its last day, in its zone:
        // an end is inclusive (an RRULE's UNTIL), so the midnight after would
        // add an occurrence that starts at midnight, a whole day's above all.
        r_.RecurEnd = SeriesTimeToUtc(endDate_ - endDate_ % kMinutesPerDay + kMinutesPerDay - 1);
    }

private:
    void Warn() const { com_Log("VL Warning: Invalid recur block found, breakout count=%d", r_.breakouts); }

    bool ReadFixedPart() {
        uint16_t version = 0, frequency = 0, patternType = 0, calendar = 0;
        uint32_t firstDateTime = 0, period = 0, sliding = 0;
        if (!in_.U16(version) || !in_.U16(version) || !in_.U16(frequency) || !in_.U16(patternType) ||
            !in_.U16(calendar) || !in_.U32(firstDateTime) || !in_.U32(period) || !in_.U32(sliding)) {
            Warn();
            return false;
        }
        if (frequency < RECUR_FREQ_DAILY || frequency > RECUR_FREQ_YEARLY) return false;
        uint32_t specific[2] = {0, 0};
        const size_t specificBytes = SpecificBytes(patternType);
        for (size_t i = 0; i < specificBytes / 4; ++i)
            if (!in_.U32(specific[i])) return Truncated();
        uint32_t endType = 0, occurrences = 0, firstDow = 0;
        if (!in_.U32(endType) || !in_.U32(occurrences) || !in_.U32(firstDow)) return Truncated();
        const int month = MonthFromMinutes(firstDateTime);
        switch (frequency) {
            case RECUR_FREQ_DAILY:
                if (patternType == PATTERN_DAY) Set(RECUR_DAILY, static_cast<int>(period / kMinutesPerDay));
                else {
                    Set(RECUR_WEEKLY, 1);
                    r_.DaysOfWeek = 0x3E;
                }
                break;
            case RECUR_FREQ_WEEKLY:
                Set(RECUR_WEEKLY, static_cast<int>(period));
                r_.DaysOfWeek = static_cast<int>(specific[0]);
                break;
            case RECUR_FREQ_MONTHLY:
                if (patternType == PATTERN_MONTH) {
                    Set(RECUR_MONTHLY, static_cast<int>(period));
                    r_.Day = static_cast<int>(specific[0]);
                } else {
                    Set(RECUR_MONTHLY_NTH, static_cast<int>(period));
                    r_.DaysOfWeek = static_cast<int>(specific[0]);
                    r_.Index = static_cast<int>(specific[1]);
                }
                break;
            default:
                if (patternType == PATTERN_MONTH) {
                    Set(RECUR_YEARLY, 1);
                    r_.Day = static_cast<int>(specific[0]);
                } else {
                    Set(RECUR_YEARLY_NTH, 1);
                    r_.DaysOfWeek = static_cast<int>(specific[0]);
                    r_.Index = static_cast<int>(specific[1]);
                }
                r_.Month = month;
                break;
        }
        r_.EndType = EndTypeFromPattern(endType);
        r_.Occurrences = static_cast<int>(occurrences);
        return true;
    }

    bool Truncated() {
        Warn();
        return false;
    }

    void Set(int type, int interval) {
        r_.Recur_Type = static_cast<short>(type);
        r_.Interval = interval;
    }

    // Every deleted date becomes a deleted breakout; false when the dates run
    // past the blob or past the record's breakouts.
    bool ReadDeleted() {
        uint32_t count = 0;
        if (!in_.U32(count)) return false;
        if (count >= kInvalidDeletedCount) {
            Warn();
            r_.breakouts = 0;
            invalid_ = true;
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t date = 0;
            if (!in_.U32(date)) return false;
            if (r_.breakouts >= MAX_BREAKOUTS) return false;
            mdat_breakout* b = com_AllocBreakout(&r_);
            if (!b) return false;
            b->BoType = BO_DELETED;
            b->BoOrig = MinutesToFileTime(date);
            ++r_.breakouts;
        }
        return true;
    }

    // Modified dates mark their breakouts as changed and give the order in
    // which the exception records name them.
    bool ReadModified() {
        uint32_t count = 0;
        if (!in_.U32(count)) return false;
        const std::vector<FILETIME>& hidden = HiddenExceptionTimes();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t minutes = 0;
            if (!in_.U32(minutes)) return false;
            const FILETIME date = MinutesToFileTime(minutes);
            bool matched = false;
            if (hidden.empty())
                for (int b = 0; b < r_.breakouts; ++b)
                    if (SameTime(r_.BreakoutList[b]->BoOrig, date)) {
                        r_.BreakoutList[b]->BoType = BO_CHANGED;
                        Order(b);
                        matched = true;
                    }
            if (!matched) Order(-1);
        }
        if (!hidden.empty() && hidden.size() == count) {
            for (int b = 0; b < r_.breakouts; ++b) {
                mdat_breakout& breakout = *r_.BreakoutList[b];
                for (size_t t = 0; t < hidden.size(); ++t)
                    if (SameTime(Midnight(hidden[t]), breakout.BoOrig)) {
                        breakout.BoType = BO_CHANGED;
                        breakout.BoOrig = hidden[t];
                        if (t < order_.size()) order_[t] = b;
                        break;
                    }
            }
        }
        return true;
    }

    void Order(int breakout) {
        if (order_.size() < MAX_BREAKOUTS) order_.push_back(breakout);
    }

    // An item without its zone structure: the pattern's first occurrence
    // (its start date and time of day, in the series' clock) is the
    // record's start, which gives the series' offset. Starts further apart
    // than any two zones give none (UTC).
    void TakeZoneFromStart(uint32_t startDate, uint32_t startTimeOffset) {
        if (zone_.HasStruct()) return;
        const int64_t offset =
            static_cast<int64_t>(startDate) + startTimeOffset - FileTimeToMinutes(r_.StartDate, false);
        const bool possible = offset > -kMaxZoneApartMinutes && offset < kMaxZoneApartMinutes;
        zone_.SetFixedOffset(possible ? static_cast<int>(offset) : 0);
    }

    FILETIME SeriesTimeToUtc(int64_t minutes) const {
        const int64_t utc = zone_.ToUtc(minutes);
        return MinutesToFileTime(utc > 0 && utc <= UINT32_MAX ? static_cast<uint32_t>(utc) : 0);
    }

    bool ReadExceptions() {
        uint16_t count = 0;
        uint32_t startDate = 0, startTimeOffset = 0, readerVersion = 0, writerVersion = 0;
        if (!in_.U32(startDate) || !in_.U32(endDate_)) return false;
        // A task's pattern ends here, without exceptions: its days start at
        // the local midnight the task starts at.
        if (!in_.U32(readerVersion)) {
            TakeZoneFromStart(startDate, 0);
            return true;
        }
        // The writer's version, the time offsets and the exception count.
        if (!in_.U32(writerVersion) || !in_.U32(startTimeOffset) || !in_.Skip(4) || !in_.U16(count)) return false;
        TakeZoneFromStart(startDate, startTimeOffset);
        startTimeOffset_ = static_cast<int>(startTimeOffset % kMinutesPerDay);
        if (HiddenExceptionTimes().empty() && count == r_.breakouts)
            for (int b = 0; b < r_.breakouts; ++b) r_.BreakoutList[b]->BoType = BO_CHANGED;
        std::vector<ExceptionTexts> texts;
        bool known = true;
        for (uint16_t e = 0; e < count; ++e) {
            uint32_t start = 0, end = 0, original = 0;
            uint16_t flags = 0;
            if (!in_.U32(start) || !in_.U32(end) || !in_.U32(original) || !in_.U16(flags)) return false;
            int target = e < order_.size() ? order_[e] : 0;
            const FILETIME originalDay = Midnight(MinutesToFileTime(original));
            for (int b = 0; b < r_.breakouts; ++b)
                if (SameTime(r_.BreakoutList[b]->BoOrig, originalDay)) {
                    target = b;
                    r_.BreakoutList[b]->BoType = BO_CHANGED;
                    break;
                }
            if (target >= 0 && target < r_.breakouts) {
                mdat_breakout& breakout = *r_.BreakoutList[target];
                breakout.BoStart = SeriesTimeToUtc(start);
                breakout.BoEnd = SeriesTimeToUtc(end);
                breakout.BoOrig = SeriesTimeToUtc(original);
            }
            if (flags >= kFlagsUnknown) {  // nothing after it can be placed
                known = false;
                break;
            }
            ExceptionTexts& own = texts.emplace_back();
            own.breakout = target >= 0 && target < r_.breakouts ? target : -1;
            own.flags = flags;
            if (!ReadOptionalFields(own)) return false;
        }
        // The Unicode texts follow every exception record; a pattern without
        // them (an older writer's, or one cut short) keeps the 8-bit ones.
        const bool wide = known && in_.SkipSizedBlock() && ReadExtendedExceptions(texts, writerVersion);
        for (ExceptionTexts& own : texts) TakeTexts(own, wide);
        return true;
    }

    bool ReadOptionalFields(ExceptionTexts& own) {
        for (uint16_t flag = 1; flag <= kFlagLastKnown; flag <<= 1) {
            if (!(own.flags & flag)) continue;
            if (flag == kFlagSubject || flag == kFlagLocation) {
                uint16_t length = 0, characters = 0;
                if (!in_.U16(length) || !in_.U16(characters) ||
                    !in_.Bytes(characters, flag == kFlagSubject ? own.subject : own.location))
                    return false;
            } else if (flag != kFlagLastKnown && !in_.Skip(4)) {
                return false;
            }
        }
        return true;
    }

    // The extended exceptions, one for each exception record: the Unicode
    // subject and location of those that change them take the place of
    // their 8-bit texts. False when they run past the blob.
    bool ReadExtendedExceptions(std::vector<ExceptionTexts>& texts, uint32_t writerVersion) {
        std::vector<ExceptionTexts> read = texts;
        for (ExceptionTexts& own : read) {
            if (writerVersion >= kChangeHighlightWriter && !in_.SkipSizedBlock()) return false;
            if (!in_.SkipSizedBlock()) return false;
            // Times, texts and a reserved block follow only for a record
            // that changes the title or the place.
            if (!(own.flags & (kFlagSubject | kFlagLocation))) continue;
            if (!in_.Skip(12)) return false;  // its start, end and original start again
            if ((own.flags & kFlagSubject) && !ReadWideText(own.subject)) return false;
            if ((own.flags & kFlagLocation) && !ReadWideText(own.location)) return false;
            if (!in_.SkipSizedBlock()) return false;
        }
        texts = std::move(read);
        return true;
    }

    bool ReadWideText(std::string& out) {
        uint16_t characters = 0;
        std::string bytes;
        if (!in_.U16(characters) || !in_.Bytes(2u * characters, bytes)) return false;
        std::u16string units(characters, u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        out = mapi::Utf16ToUtf8(units);
        return true;
    }

    // An exception's own title and place onto its breakout; an empty one
    // there means the series' own.
    void TakeTexts(const ExceptionTexts& own, bool wide) const {
        if (own.breakout < 0) return;
        mdat_breakout& breakout = *r_.BreakoutList[own.breakout];
        const auto utf8 = [&](const std::string& text) {
            if (wide) return text;
            const int family = mapi::TextCodePage(0, r_.CodePage, 0);
            return CodePageToUtf8(text, family ? family : mapi::kWesternCodePage);
        };
        if (own.flags & kFlagSubject) PutText(breakout.BoSubject, sizeof breakout.BoSubject, utf8(own.subject));
        if (own.flags & kFlagLocation) PutText(breakout.BoLocation, sizeof breakout.BoLocation, utf8(own.location));
    }

    // Deleted occurrences were read as dates of the series' clock: they take
    // the series' time of day on that clock, so one across a clock change
    // keeps its wall time. A pattern cut before its time of day takes the
    // one the record's start has in the series' zone.
    void FinishDeleted() {
        const int ofDay = startTimeOffset_ >= 0
                              ? startTimeOffset_
                              : static_cast<int>(zone_.ToLocal(FileTimeToMinutes(r_.StartDate, false)) % kMinutesPerDay);
        for (int b = 0; b < r_.breakouts; ++b) {
            mdat_breakout& breakout = *r_.BreakoutList[b];
            if (breakout.BoType != BO_DELETED) continue;
            breakout.BoOrig = SeriesTimeToUtc(FileTimeToMinutes(breakout.BoOrig, true) + ofDay);
        }
    }

    BlobCursor in_;
    mdat& r_;
    ItemZone zone_;
    std::vector<int> order_;
    uint32_t endDate_ = 0;
    int startTimeOffset_ = -1;
    bool invalid_ = false;
};

}  // namespace

ItemZone ReadRecurrencePattern(const uint8_t* Blob, size_t Length, mdat* Record, const ItemZone& Zone) {
    if (!Blob || !Record) return Zone;
    PatternReader reader(Blob, Length, Record, Zone);
    reader.Read();
    return reader.Zone();
}
