// The switch string of the job or of a console call, served token by token.
#include "velcore.h"

#include "job_state.h"
#include "log_sink.h"
#include "secret_switches.h"
#include "text_util.h"

#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

std::mutex gParamsMutex;
std::vector<std::string> gTokens;

// Each token is ended by a caret; text after the last caret is one more token.
std::vector<std::string> Split(std::string_view text) {
    std::vector<std::string> tokens;
    while (!text.empty()) {
        const size_t caret = text.find('^');
        tokens.emplace_back(text.substr(0, caret));
        if (caret == std::string_view::npos) break;
        text.remove_prefix(caret + 1);
    }
    return tokens;
}

}  // namespace

VELCORE_API int com_UpdateParams(const char* Switches) {
    std::vector<std::string> tokens = Split(Switches ? Switches : "");
    bool debug = false;
    for (const std::string& token : tokens) debug = debug || strcasecmp(token.c_str(), "/DEBUG") == 0;
    const int count = static_cast<int>(tokens.size());
    const std::string masked = velcore::MaskedSwitchString(tokens);
    {
        std::lock_guard lock(gParamsMutex);
        gTokens = std::move(tokens);
    }
    velcore::SetDebug(debug);
    velcore::JobLogLine("debug: switches: " + masked);
    return count;
}

VELCORE_API int com_GetParm(int Index, char* Out, size_t OutCap) {
    std::lock_guard lock(gParamsMutex);
    if (Index < 0 || static_cast<size_t>(Index) >= gTokens.size()) {
        velcore::CopyOut("", Out, OutCap);
        return 0;
    }
    velcore::CopyOut(gTokens[static_cast<size_t>(Index)], Out, OutCap);
    return 1;
}
