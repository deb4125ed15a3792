/*
 * Holds an installed gauge for the preview. Clicks and frames go through the recording host, and
 * each is followed by a check of the calling convention, so a module call that broke it throws
 * before its result is used.
 */
#include "tools/preview/drawing/preview_session.h"

#include <cstring>

#include "tools/preview/drawing/gauge_drawing.h"

namespace gauge_preview {

PreviewSession::PreviewSession(const std::string& module_path, const std::string& gauge_name)
    : PreviewSession(gauge_host::InstallCheckedGauge(module_path, gauge_name)) {}

PreviewSession::PreviewSession(gauge_host::InstalledGauge installed)
    : module_(std::move(installed.module)),
      installed_host_(std::move(installed.host)),
      host_(*installed_host_),
      gauge_name_(std::move(installed.gauge_name)),
      pictures_(host_.resources()) {}

PreviewSession::~PreviewSession() {
    // The destructor body runs before the members are destroyed, so the host is stopped and
    // released while the module it runs is still held.
    host_.Kill();
    installed_host_.reset();
}

void PreviewSession::RequireCallingConvention() const {
    std::vector<std::string> lines;
    for (const gauge_host::Finding& broken : host_.contract_breaks())
        if (broken.check == gauge_host::Check::CallsCallingConvention)
            lines.push_back(std::string(gauge_host::CheckId(broken.check)) + ": " + broken.text);
    if (!lines.empty()) throw ModuleCheckFailure(lines);
}

bool PreviewSession::PointAt(std::int32_t x, std::int32_t y) {
    // Only the service calls made by this click are scanned; each send-event call passes its
    // second argument to every variable linked to its event id.
    const std::size_t first_new_call = host_.calls().size();
    const bool taken = host_.PointAt(x, y).has_value();
    RequireCallingConvention();
    for (std::size_t i = first_new_call; i < host_.calls().size(); ++i) {
        const gauge_host::ServiceCall& call = host_.calls()[i];
        if (call.slot != gauge_host::kSendEvent) continue;
        const auto value = static_cast<std::int32_t>(call.args[1]);
        for (const EventLink& link : links_)
            if (link.event_id == call.args[0]) host_.SetVariable(link.var_id, value);
    }
    return taken;
}

Canvas PreviewSession::Draw(std::vector<ElementReading>* readings) {
    Canvas canvas = DrawGauge(host_, pictures_, readings);
    RequireCallingConvention();
    return canvas;
}

}  // namespace gauge_preview
