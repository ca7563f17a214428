#include "boundary_series.h"

#include <cctype>
#include <cstdlib>

namespace {

constexpr char kMarkLead[] = "=_";
// The mark's lead, at most nine digits and the slash: how far past the
// text a held boundary can tell which mark it takes.
constexpr size_t kMarkDigits = 9;
constexpr size_t kMarkReach = sizeof kMarkLead - 1 + kMarkDigits + 1;

char FoldCase(char C) { return static_cast<char>(std::tolower(static_cast<unsigned char>(C))); }

}  // namespace

BoundarySeries::BoundarySeries(const char* Seed) {
    const std::string seed = Seed ? Seed : "";
    const size_t slash = seed.rfind('/');
    text_ = seed.substr(0, slash);
    if (slash != std::string::npos) number_ = std::strtol(seed.c_str() + slash + 1, nullptr, 10);
    for (const char c : text_) foldedText_ += FoldCase(c);
}

void BoundarySeries::Feed(std::string_view Bytes) {
    for (const char c : Bytes) window_ += FoldCase(c);
    const size_t keep = foldedText_.size() + kMarkReach;
    if (window_.size() > keep) Scan(window_.size() - keep);
}

void BoundarySeries::EndOfFile() {
    Scan(window_.size());
    window_.clear();
}

// Notes the text's places that begin before Limit, then drops the bytes
// before it: each place is looked at once, with its mark's reach in view.
void BoundarySeries::Scan(size_t Limit) {
    for (size_t at = window_.find(foldedText_); at != std::string::npos && at < Limit;
         at = window_.find(foldedText_, at + 1))
        NoteMark(std::string_view(window_).substr(at + foldedText_.size()));
    window_.erase(0, Limit);
}

void BoundarySeries::NoteMark(std::string_view After) {
    if (!After.empty() && After[0] == '/') {
        taken_.insert(0);
        return;
    }
    if (After.substr(0, sizeof kMarkLead - 1) != kMarkLead) return;
    After.remove_prefix(sizeof kMarkLead - 1);
    size_t digits = 0;
    while (digits < After.size() && digits < kMarkDigits && std::isdigit(static_cast<unsigned char>(After[digits])))
        ++digits;
    if (digits == 0 || digits >= After.size() || After[digits] != '/') return;
    const long mark = std::strtol(std::string(After.substr(0, digits)).c_str(), nullptr, 10);
    if (mark > 0) taken_.insert(mark);
}

std::string BoundarySeries::Next() {
    if (mark_ < 0) {
        mark_ = 0;
        while (taken_.count(mark_)) ++mark_;
    }
    const std::string prefix = mark_ ? text_ + kMarkLead + std::to_string(mark_) : text_;
    return prefix + "/" + std::to_string(++number_);
}
