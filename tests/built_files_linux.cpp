/*
 * Resolves files beside the running test program through /proc/self/exe; modules end in .so.
 */
#include "built_files.h"

#include <unistd.h>

std::string PathBesideProgram(const std::string& file_name) {
    char program[4096] = {};
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    // On readlink failure the directory is empty, so the bare file name returns.
    std::string directory(program, length > 0 ? static_cast<size_t>(length) : 0);
    directory.erase(directory.find_last_of('/') + 1);
    return directory + file_name;
}

std::string ModuleFileName(const std::string& module_name) { return module_name + ".so"; }
