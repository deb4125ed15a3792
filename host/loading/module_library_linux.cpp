// The loader seam on Linux: the module is opened by dlopen from the file checked, and its exports
// found by dlsym.
#include <dlfcn.h>
#include <link.h>

#include <string>

#include "host/core/module_activity.h"
#include "host/loading/module_library.h"

namespace gauge_host {

std::string PathForLoader(const std::string& path) { return path.find('/') != std::string::npos ? path : "./" + path; }

// A shared object is always placed by the loader and relocated there, so both placements are one.
void ModuleLibrary::Load(Placement) {
    const std::string& path = file_.path();
    {
        ModuleActivity activity(ActivityKind::Loading, "loading it");
        handle_ = dlopen(PathForLoader(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_ == nullptr) {
        const char* error = dlerror();
        throw LoaderRejection(path, error != nullptr ? error : "it gives no reason", Check::LoadLoads);
    }
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        Release();
        throw LoaderRejection(path, "it does not say where it placed the module", Check::LoadLoads);
    }
    load_shift_ = map->l_addr;
    image_ = file_.image().MappedAt(load_shift_);
    FindRecords();
}

void ModuleLibrary::Release() {
    ModuleActivity activity(ActivityKind::Unloading, "its clean-up code, while the system loader unloads it");
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}

void* ModuleLibrary::FindSymbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace gauge_host
