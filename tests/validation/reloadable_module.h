// A module loaded from beside the test program, and loaded again from its file when a session or
// a sequence unloads it, as the tool's worker does.
#pragma once

#include <memory>
#include <string>

#include "built_files.h"
#include "host/loading/module_library.h"

struct ReloadableModule {
    explicit ReloadableModule(const std::string& name)
        : path(PathBesideProgram(ModuleFileName(name))), module(std::make_unique<gauge_host::ModuleLibrary>(path)) {}
    gauge_host::ModuleLibrary& Reload() {
        module->Unload();
        module = std::make_unique<gauge_host::ModuleLibrary>(path);
        return *module;
    }
    std::string path;
    std::unique_ptr<gauge_host::ModuleLibrary> module;
};
