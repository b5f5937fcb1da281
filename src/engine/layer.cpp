// Layer construction, description and the per-frame tick.
#include "engine/layer.h"

#include "base/log.h"

namespace {
const EffectKind kLayerKind{"Layer [", "]", "a layer"};
}  // namespace

CLayer::CLayer(CRenderDevice* device) : CEffect(device, kLayerKind) {
    BindFloat("StartTime", &m_startTime);
    BindFloat("LifeTime", &m_lifeTime);
}

CLayer::~CLayer() { LogPrint("Destroying Layer [%s]", m_name.c_str()); }

std::string CLayer::Describe() const { return DescribeAs(GetClassName()); }

// Nested blocks do nothing to a layer unless its class overrides this.
void CLayer::ApplyChildren(const std::vector<ScriptEvent>& /*children*/, const FrameContext& /*frame*/) {}

void CLayer::SetStartTime(float time) { StartClockAt(time); }

// UpdateVisibility runs on every tick, drawn or not, and its answer for the frame's time decides
// whether Render is reached at all.
void CLayer::Tick(const FrameContext& frame) {
    if (UpdateVisibility(frame.now)) Render(frame);
}
