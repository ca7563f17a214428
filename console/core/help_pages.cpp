/*
 * Finds a topic's page in the help directory, or the contents page when the topic is not positive
 * or has no regular file.
 */
#include "help_pages.h"

#include "custom_options.h"

#include <sys/stat.h>

std::string HelpPagePath(const std::string& helpDirectory, int topic) {
    const std::string page = helpDirectory + std::to_string(topic) + ".htm";
    struct stat st {};
    if (topic > 0 && stat(page.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return page;
    return helpDirectory + std::to_string(kHelpContentsTopic) + ".htm";
}
