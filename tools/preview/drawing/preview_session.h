// One gauge module loaded and installed in the project's own host, ready to be pointed at and
// drawn. Nothing of the module runs before its file has passed the checks a host makes before
// loading, its records are checked again once it is loaded, and the gauge is installed only where
// no blocking check fails (host/checks/check_run.h). The host's variables change only when the preview
// sets them, or when the module sends an event that the preview links to a variable, as the
// simulator would act on it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/checks/check_run.h"
#include "host/loading/module_library.h"
#include "host/session/recording_host.h"
#include "tools/preview/drawing/canvas.h"
#include "tools/preview/drawing/gauge_drawing.h"
#include "tools/preview/drawing/gauge_pictures.h"

namespace gauge_preview {

using gauge_host::ModuleCheckFailure;

// An event of the module that the host turns into a new value of one of its variables.
struct EventLink {
    std::uint32_t event_id;
    std::uint32_t var_id;
};

class PreviewSession {
public:
    // Checks, loads and installs the gauge named `gauge_name`, or the first gauge where it is
    // empty. Throws gauge_host::ModuleLoadError where the file is not a gauge module the loader
    // can take, ModuleCheckFailure where a blocking check fails (or the host could not take what
    // the install routine gave it), and std::runtime_error where no gauge has that name. Only one
    // session may exist at a time (the host is one per process).
    explicit PreviewSession(const std::string& module_path, const std::string& gauge_name = "");
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    GaugeHeader& gauge() const { return host_.gauge(); }
    const std::string& gauge_name() const { return gauge_name_; }
    const std::string& module_path() const { return module_->path(); }
    gauge_host::RecordingHost& host() { return host_; }
    const gauge_host::RecordingHost& host() const { return host_; }
    const GaugePictures& pictures() const { return pictures_; }

    void SetVariable(std::uint32_t var_id, double value) { host_.SetVariable(var_id, value); }
    double Variable(std::uint32_t var_id) const { return host_.Variable(var_id); }
    void Link(EventLink link) { links_.push_back(link); }

    // Points at background pixel (x, y), then applies every event the module sent meanwhile to
    // the variables linked to it, in the order sent. Returns whether a mouse rectangle took it.
    // Throws ModuleCheckFailure where the handler broke the host's calling convention.
    bool PointAt(std::int32_t x, std::int32_t y);

    // Where `readings` is given, it receives what placed each element (see gauge_drawing.h).
    // Throws ModuleCheckFailure where a callback broke the host's calling convention.
    Canvas Draw(std::vector<ElementReading>* readings = nullptr);

private:
    explicit PreviewSession(gauge_host::InstalledGauge installed);
    // A call into the module that broke the calling convention ends the command: the host got
    // its own stack back, but a real host would not have.
    void RequireCallingConvention() const;

    std::unique_ptr<gauge_host::ModuleLibrary> module_;
    std::unique_ptr<gauge_host::RecordingHost> installed_host_;
    gauge_host::RecordingHost& host_;
    std::string gauge_name_;
    GaugePictures pictures_;
    std::vector<EventLink> links_;
};

}  // namespace gauge_preview
