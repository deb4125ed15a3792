// Where the build puts what a test needs: the modules and the tool lie beside the test programs.
#pragma once

#include <string>

// The path of a file that lies beside the running test program.
std::string PathBesideProgram(const std::string& file_name);

// The file name of a built module on this platform: "quadrant_gauge" -> "quadrant_gauge.dll".
std::string ModuleFileName(const std::string& module_name);
