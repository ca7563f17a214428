// The configuration reader on arbitrary bytes: it never reads outside the
// input, and reading and writing settle: once a text has been read and
// written twice, a further read and write gives the same text.
#include "catalogue_fixture.h"
#include "configuration_file.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

const OptionTable& Options() {
    static const OptionTable table = [] {
        std::istringstream in(Catalogue({Category("C"), Option("/HPW"), Option("/LD", kParmFolder),
                                         Option("/CONCURRENT", kParmNumber),
                                         Option("Not Applicable", kParmText)}));
        OptionTable options;
        options.Read(in);
        return options;
    }();
    return table;
}

// Reads text and writes it again; empty when the model cannot be written.
std::string Cycle(const std::string& text, bool hasContactLists) {
    Configuration configuration;
    OptionTable options = Options();
    ConsoleSettings settings;
    std::istringstream in(text);
    ConfigurationReading reading;
    ReadConfigurationText(in, hasContactLists, {configuration, options, settings, {}}, reading);
    if (reading.result != ConfigurationReading::kRead ||
        !CheckConfigurationText(configuration, options).empty())
        return {};
    std::ostringstream out;
    WriteConfigurationText(out, configuration, options, reading.extraArguments);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the older form without contact lists.
    const bool hasContactLists = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string once = Cycle(Cycle(text, hasContactLists), true);
    if (once.empty()) return 0;
    if (Cycle(once, true) != once) std::abort();
    return 0;
}
