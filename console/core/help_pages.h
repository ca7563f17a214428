// The console's help: a page per help topic, "<topic>.htm" in the "help"
// directory beside the program, shown in the browser. The build writes the
// pages (tools/vlhelp) from docs/help and the console's own tables.
#pragma once

#include <string>

// The windows' topics, each with its page's text in docs/help/<topic>.html.
// A "What system should I choose?" page names its data type (0 mail to 3
// tasks), and the build lists the systems served for it; -1 for the others.
struct WindowHelpTopic {
    int topic;
    const char* window;
    int dataType = -1;
};
inline constexpr WindowHelpTopic kWindowHelpTopics[] = {
    {10, "Help > Contents"},
    {812, "What system should I choose? (mail)", 0},
    {814, "What system should I choose? (address book)", 1},
    {816, "What system should I choose? (calendar)", 2},
    {818, "What system should I choose? (tasks)", 3},
    {140, "Folder lists: mail"},
    {145, "Folder lists: exclude"},
    {150, "Folder lists: map"},
    {155, "Folder lists: translation"},
    {810, "Not sure what to choose?"},
    {1503, "Batch data and Load Column"},
    {1505, "Migration monitor"},
    {5010, "Common options"},
    {5200, "Schedule"},
    {5250, "Batch logon test"},
    {5275, "Entity Match"},
};

inline constexpr const char* kHelpDirectoryName = "help/";
inline constexpr const char* kPrivacyPage = "privacy.htm";

// The page of a topic in the help directory; the contents page for a topic
// without one (a topic 0, say).
std::string HelpPagePath(const std::string& helpDirectory, int topic);
