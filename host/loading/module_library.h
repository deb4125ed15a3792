// Loading a gauge module the way the host simulator does: by path, with the operating system's
// own loader, then finding its two exported records by name. The file is read and checked first
// (see module_file.h), so the loader only ever sees a file whose structure it can take.
//
// The loader is a platform seam: module_library_linux.cpp (dlopen) and module_library_windows.cpp
// (LoadLibraryEx) each define Load, Release and FindSymbol and PathForLoader; the rest is shared.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gauge_frame/gauge_frame.h"
#include "host/file/module_file.h"
#include "host/core/check_registry.h"
#include "host/core/module_image.h"

namespace gauge_host {

enum class Placement {
    Preferred,        // wherever the loader puts it
    AwayFromPreferred // Windows: the preferred base is reserved first, so the loader must relocate
};

class ModuleLibrary {
public:
    // Reads and checks the file, then loads it. Throws ModuleLoadError, with a message naming the
    // file and what is wrong, when it cannot be read, is not a library the loader can take, or
    // lacks either export.
    explicit ModuleLibrary(const std::string& path, Placement placement = Placement::Preferred);
    // Loads a file already read and checked.
    explicit ModuleLibrary(ModuleFile file, Placement placement = Placement::Preferred);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    ModuleLinkage& linkage() const { return *linkage_; }
    ImportEntry* import_table() const { return import_table_; }
    // The first gauge Linkage lists.
    GaugeHeader& gauge() const { return *linkage_->gauges[0]; }
    // The module as the loader mapped it, segment by segment.
    const ModuleImage& image() const { return image_; }
    // The file it was loaded from, as read before loading.
    const ModuleFile& file() const { return file_; }
    const std::string& path() const { return file_.path(); }
    // How far above its link-time addresses the loader placed the module.
    std::uintptr_t load_shift() const { return load_shift_; }
    // The preferred base the Windows loader had to avoid; 0 where nothing was reserved.
    std::uintptr_t avoided_base() const { return avoided_base_; }

    // The `size` bytes at `address` of the mapped module as the loader maps them, before any code of
    // the module runs (its start-up code included): the file's bytes, relocated to where the loader
    // placed them. Empty where they do not lie inside one segment of the file's image.
    std::vector<std::uint8_t> AsBuilt(std::uintptr_t address, std::size_t size) const;

    // True the first time it is asked after the load, false ever after: the first host to watch the
    // module's records compares them with AsBuilt, and what differs is the start-up code's doing.
    // Every later change is made by a call under a host that watches the records and tells it, so
    // a later host takes the records as it finds them.
    bool FirstToWatchRecords() { return !std::exchange(records_watched_, true); }

    // Unloads the module now, whether or not modules stay loaded until the process ends: a host
    // that unloads a gauge and loads it again. Nothing of the module may be used afterwards.
    void Unload();

    // What the module's start-up code changed of the process as the loader loaded it (findings of
    // load.process-state), and its clean-up code as Unload unloaded it (of unload.process-state):
    // each saying when, what, and its old and new value. The host put the floating-point control
    // back each time. Unloading as the object ends, with the process or the command, is not watched.
    const Findings& process_changes() const { return process_changes_; }

private:
    void Load(Placement placement);
    void* FindSymbol(const char* name) const;
    // Finds both exports where the file's symbol table places them; a library without them is
    // unloaded again before the error is thrown.
    void FindRecords();
    void Release();
    // Does the loader's `work` on the module, which runs the module's own code, and notes what it
    // changed of the process as findings of `check`.
    void WatchProcess(Check check, const char* when, const std::function<void()>& work);

    ModuleFile file_;
    void* handle_ = nullptr;
    void* reservation_ = nullptr;
    std::uintptr_t avoided_base_ = 0;
    std::uintptr_t load_shift_ = 0;
    ModuleLinkage* linkage_ = nullptr;
    ImportEntry* import_table_ = nullptr;
    ModuleImage image_;
    bool records_watched_ = false;
    Findings process_changes_;
};

// From now on a module stays loaded until the process ends, as a host keeps the gauges of its panel
// loaded: a module whose runtime does not survive being unloaded while the process goes on (seen
// with emulated thread-local storage) does not bring the tool down for it.
void KeepModulesLoadedUntilExit();

// The path to hand the system loader for a file the user named: a name without a folder is taken
// as a file in the current folder ("./name"), never looked up in the loader's search path.
std::string PathForLoader(const std::string& path);

}  // namespace gauge_host
