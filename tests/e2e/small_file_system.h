// Runs programs over a small file system that fills up as a real disk does:
// a tmpfs in a mount namespace of its own (root, or user namespaces).
#pragma once

#include "run_program.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace small_file_system {

// One program run over the tmpfs, with the size ("2m") the tmpfs has for it.
struct Step {
    std::string size;
    std::vector<std::string> command;  // the program and its arguments
};

// A word for the shell, quoted.
inline std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Mounts a tmpfs on `mountPoint` (an empty directory) in a mount namespace
// of its own and runs the steps there one after another; before each step
// the tmpfs is given the step's size (what it holds stays), after each its
// content is copied to `keep`/<step number from 1>, since the tmpfs is gone
// with the namespace. Answers each step's run, with its output and exit
// code; empty (with `why`) when no namespace or tmpfs could be had.
inline std::vector<ProgramRun> Run(const std::filesystem::path& mountPoint, const std::vector<Step>& steps,
                                   const std::filesystem::path& keep, std::string* why) {
    namespace fs = std::filesystem;
    fs::create_directories(keep);
    std::string script;
    for (size_t n = 1; n <= steps.size(); ++n) {
        const Step& step = steps[n - 1];
        const std::string mp = Quoted(mountPoint.string()), into = Quoted((keep / std::to_string(n)).string());
        script += n == 1 ? "mount -t tmpfs -o size=" + step.size + " tmpfs " + mp + " || exit 97\n"
                         : "mount -o remount,size=" + step.size + " " + mp + " || exit 98\n";
        std::string command;
        for (const std::string& word : step.command) command += Quoted(word) + " ";
        script += command + ">" + Quoted((keep / (std::to_string(n) + ".out")).string()) + " 2>&1; echo $? >" +
                  Quoted((keep / (std::to_string(n) + ".rc")).string()) + "\n";
        script += "mkdir -p " + into + " && cp -a " + Quoted(mountPoint.string() + "/.") + " " + into + "\n";
    }
    const ProgramRun ns = RunProgram("/usr/bin/unshare", {geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script},
                                     (keep / "unshare.log").string());
    std::vector<ProgramRun> runs;
    for (size_t n = 1; n <= steps.size(); ++n) {
        if (!fs::exists(keep / (std::to_string(n) + ".rc"))) {
            if (why) *why = "a tmpfs of its own needs root or user namespaces: " + ns.output;
            return {};
        }
        std::ifstream code(keep / (std::to_string(n) + ".rc")), text(keep / (std::to_string(n) + ".out"));
        std::stringstream output;
        output << text.rdbuf();
        ProgramRun run;
        code >> run.exitCode;
        run.output = output.str();
        runs.push_back(run);
    }
    return runs;
}

}  // namespace small_file_system
