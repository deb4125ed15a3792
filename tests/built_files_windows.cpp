/*
 * Resolves files beside the running test program through its executable path; modules end in .dll.
 */
#include "built_files.h"

#include <windows.h>

std::string PathBesideProgram(const std::string& file_name) {
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string directory = program;
    // Either separator ends the directory.
    directory.erase(directory.find_last_of("\\/") + 1);
    return directory + file_name;
}

std::string ModuleFileName(const std::string& module_name) { return module_name + ".dll"; }
