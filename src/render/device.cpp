// The behaviour every render device shares: selection, camera and matrices, deferred release, caches.
#include "render/device.h"

#include <cmath>
#include <cstring>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "render/bitmap_font.h"
#include "base/name_key.h"
#include "render/texture.h"

// Vertices left over after the last whole primitive are not counted: 7 vertices make 2 triangles
// as a list but 5 as a strip or fan.
int PrimitiveCount(PrimitiveType type, int count) {
    switch (type) {
    case kPointList: return count;
    case kLineList: return count / 2;
    case kLineStrip: return count > 0 ? count - 1 : 0;
    case kTriangleList: return count / 3;
    case kTriangleStrip:
    case kTriangleFan: return count > 2 ? count - 2 : 0;
    }
    return 0;
}

CRenderDevice::CRenderDevice() = default;

// Overrides such as DeleteFont and ReleaseTexture are out of reach once this runs, so an
// implementation must release its fonts and queued textures in its own destructor.
CRenderDevice::~CRenderDevice() = default;

int CRenderDevice::GetDriverCount() { return static_cast<int>(m_drivers.size()); }

// The pointer refers into the driver vector, which AddDriver may reallocate. Add every driver
// before keeping or selecting one.
CDriverInfo* CRenderDevice::GetDriver(int index) {
    if (index < 0 || index >= static_cast<int>(m_drivers.size()))
        ThrowError("Driver index %d out of range (%d drivers)", index, static_cast<int>(m_drivers.size()));
    return &m_drivers[static_cast<size_t>(index)];
}

void CRenderDevice::AddDriver(const CDriverInfo& driver) { m_drivers.push_back(driver); }

// Only the pointer is kept, so the record must stay in place while it is selected. Null clears the
// selection and answers -1.
int CRenderDevice::SelectDriver(CDriverInfo* driver) {
    m_selectedDriver = driver;
    return driver ? driver->index : -1;
}

int CRenderDevice::SelectDevice(CDeviceInfo* device) {
    m_selectedDevice = device;
    return device ? device->type : -1;
}

void CRenderDevice::SelectMode(CVideoMode* mode) { m_selectedMode = mode; }

void* CRenderDevice::GetReservedPointer() { return nullptr; }
CDeviceInfo* CRenderDevice::GetSelectedDevice() { return m_selectedDevice; }
CVideoMode* CRenderDevice::GetSelectedMode() { return m_selectedMode; }
void CRenderDevice::SetClearTarget(bool on) { m_clearTarget = on; }
void CRenderDevice::SetNearPlane(float nearPlane) { m_near = nearPlane; }
void CRenderDevice::SetFarPlane(float farPlane) { m_far = farPlane; }
void CRenderDevice::SetFov(float fov) { m_fov = fov; }
void CRenderDevice::SetRoll(float roll) { m_roll = roll; }

void CRenderDevice::SetCameraPosition(const float* position) { std::memcpy(m_cameraPosition, position, sizeof(m_cameraPosition)); }
void CRenderDevice::SetCameraTarget(const float* target) { std::memcpy(m_cameraTarget, target, sizeof(m_cameraTarget)); }

// Fractions are cut, not rounded, so 0.5 becomes 127. Channels are masked rather than clamped: a
// value above 1 wraps around, so callers must keep to 0..1.
uint32_t CRenderDevice::PackColor(float red, float green, float blue) {
    auto channel = [](float c) { return static_cast<uint32_t>(static_cast<int>(c * 255.0f)) & 0xFFu; };
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

// After the divide by w, -1..1 maps to the buffer with y flipped: on 640 x 480, (0.5, 0.5) lands
// at (480, 120). The outputs are left untouched when w is 0, but are written for a point outside
// the buffer.
bool CRenderDevice::ProjectToBackBuffer(const float* point, float* x, float* y, float* depth) const {
    Vector4 v = TransformHomogeneous(Multiply(Multiply(m_world, m_view), m_projection), Vector3::FromArray(point));
    if (v.w == 0.0f) return false;
    *x = (v.x / v.w + 1.0f) * static_cast<float>(m_width) / 2.0f;
    *y = (1.0f - v.y / v.w) * static_cast<float>(m_height) / 2.0f;
    *depth = v.z / v.w;
    return *x >= 0 && *x < static_cast<float>(m_width) && *y >= 0 && *y < static_cast<float>(m_height);
}

// The camera setters only store values; they take effect here. The aspect comes from
// PlaceViewport, so the viewport has to be set first. If no projection can be built from the
// values, the previous one stays in force.
void CRenderDevice::ApplyCamera() {
    Matrix16 view = ViewMatrix(Vector3::FromArray(m_cameraPosition), Vector3::FromArray(m_cameraTarget), m_roll);
    SetViewMatrix(view.data());
    Matrix16 projection;
    if (PerspectiveMatrix(m_fov, m_aspect, m_near, m_far, &projection)) SetProjectionMatrix(projection.data());
}

// This replaces all three matrices, so a caller that needs the old ones back must bracket it with
// PushMatrices and PopMatrices.
void CRenderDevice::SetOrtho(float width, float height, float nearPlane, float farPlane) {
    Matrix16 identity = Identity();
    Matrix16 projection = OrthoMatrix(width, height, nearPlane, farPlane);
    SetWorldMatrix(identity.data());
    SetViewMatrix(identity.data());
    SetProjectionMatrix(projection.data());
}

// The first differing element triggers a copy and commit of the whole matrix. A matrix changed in
// the graphics API by another route would leave this cache stale, and a later set could then be
// dropped as unchanged.
void CRenderDevice::SetCachedMatrix(MatrixKind kind, const float* matrix) {
    Matrix16& cache = kind == kProjectionMatrix ? m_projection : kind == kViewMatrix ? m_view : m_world;
    for (int i = 0; i < 16; ++i) {
        if (cache[static_cast<size_t>(i)] != matrix[i]) {
            std::memcpy(cache.data(), matrix, sizeof(float) * 16);
            CommitMatrix(kind, cache.data());
            return;
        }
    }
}

void CRenderDevice::SetProjectionMatrix(const float* matrix) { SetCachedMatrix(kProjectionMatrix, matrix); }
void CRenderDevice::SetViewMatrix(const float* matrix) { SetCachedMatrix(kViewMatrix, matrix); }
void CRenderDevice::SetWorldMatrix(const float* matrix) { SetCachedMatrix(kWorldMatrix, matrix); }

int CRenderDevice::GetMaxTextureSize() { return m_lowQuality ? 512 : m_maxTextureWidth; }
int CRenderDevice::GetReadyFlag() { return m_readyFlag; }

// Each texture leaves the queue before it is released, so the queue never holds a pointer to one
// already gone.
void CRenderDevice::FlushDeferredReleases() {
    while (!m_deferredReleases.empty()) {
        CTexture* texture = m_deferredReleases.front();
        m_deferredReleases.pop_front();
        ReleaseTexture(texture);
    }
}

void CRenderDevice::ReleaseTextureDeferred(CTexture* texture) {
    if (!m_deferredReleaseOn) {
        ReleaseTexture(texture);
        return;
    }
    // Queueing restarts the wait: with an interval of 0.2, textures queued at 1.0 and 1.1 see
    // their first release after 1.3. Duplicates are not filtered, so a texture must be queued only
    // once.
    m_lastReleaseTime = CClock::Now();
    m_deferredReleases.push_back(texture);
}

// Switching off does not empty the queue; textures already in it still leave through
// RunDeferredReleaseStep or FlushDeferredReleases.
void CRenderDevice::SetDeferredRelease(bool on, float interval) {
    m_deferredReleaseOn = on;
    m_deferredReleaseInterval = interval;
}

void CRenderDevice::RunDeferredReleaseStep() {
    float now = CClock::Now();
    if (now - m_lastReleaseTime > m_deferredReleaseInterval) {
        m_lastReleaseTime = now;
        if (!m_deferredReleases.empty()) {
            CTexture* texture = m_deferredReleases.front();
            m_deferredReleases.pop_front();
            ReleaseTexture(texture);
        }
    }
}

// The cache owns the font, so callers must not delete it. Names are compared exactly, so two
// spellings of one path make two fonts; a null name counts as the empty one.
CBitmapFont* CRenderDevice::GetFont(const char* fileName) {
    std::string name = fileName ? fileName : "";
    auto found = m_fonts.find(name);
    if (found != m_fonts.end()) return found->second;
    CBitmapFont* font = CreateFont(name.c_str());
    m_fonts[name] = font;
    return font;
}

void CRenderDevice::ReleaseFonts() {
    for (auto& entry : m_fonts) DeleteFont(entry.second);
    m_fonts.clear();
}

void CRenderDevice::PushMatrices() {
    m_matrixStack.push_back(m_world);
    m_matrixStack.push_back(m_view);
    m_matrixStack.push_back(m_projection);
}

// Entries come back in the reverse of the order PushMatrices stored them. The result counts
// matrices, not levels: after two pushes and one pop it is 3.
int CRenderDevice::PopMatrices() {
    // A pop without a matching push finds fewer than three entries: restore what there is.
    if (!m_matrixStack.empty()) {
        Matrix16 m = m_matrixStack.back();
        m_matrixStack.pop_back();
        SetProjectionMatrix(m.data());
    }
    if (!m_matrixStack.empty()) {
        Matrix16 m = m_matrixStack.back();
        m_matrixStack.pop_back();
        SetViewMatrix(m.data());
    }
    if (!m_matrixStack.empty()) {
        Matrix16 m = m_matrixStack.back();
        m_matrixStack.pop_back();
        SetWorldMatrix(m.data());
    }
    return static_cast<int>(m_matrixStack.size());
}

// The table does not own the texture, so it must be unregistered before it is deleted. Names that
// give the same key share one entry, and the latest registration wins.
void CRenderDevice::RegisterDynamicTexture(const char* name, CTexture* texture) {
    m_dynamicTextures[NameKey(name ? name : "")] = texture;
}

CTexture* CRenderDevice::FindDynamicTexture(const char* name) const {
    auto found = m_dynamicTextures.find(NameKey(name ? name : ""));
    return found == m_dynamicTextures.end() ? nullptr : found->second;
}

void CRenderDevice::UnregisterDynamicTexture(const char* name) { m_dynamicTextures.erase(NameKey(name ? name : "")); }

bool CRenderDevice::StartBlock() {
    if (m_recordingBlock) return false;
    m_recordingBlock = std::make_unique<RecordedCalls>();
    return true;
}

// Moving the block out ends the recording, so setters act again. Without a recording the handle
// refers to an empty block.
int CRenderDevice::FinishBlock() {
    std::unique_ptr<RecordedCalls> block = m_recordingBlock ? std::move(m_recordingBlock) : std::make_unique<RecordedCalls>();
    int handle = m_nextRecordedBlock++;
    m_recordedBlocks[handle] = std::move(block);
    return handle;
}

// Replayed setters go through the same recording check, so a replay during a recording adds them
// to the new block instead of applying them.
bool CRenderDevice::ReplayBlock(int handle) {
    auto found = m_recordedBlocks.find(handle);
    if (found == m_recordedBlocks.end()) return false;
    for (auto& call : *found->second) call();
    return true;
}

// The handle counter is not reset, so a handle from before cannot match a block recorded later.
void CRenderDevice::DropAllBlocks() {
    m_recordingBlock.reset();
    m_recordedBlocks.clear();
}

void CRenderDevice::EndStateBlock(int* handle, int key) {
    // The recording has to end even when the key is already known, or later setters would still be
    // kept instead of applied.
    int recorded = FinishStateBlock();
    if (key == -1) {
        if (handle) *handle = recorded;
        return;
    }
    auto found = m_stateBlocks.find(key);
    if (found == m_stateBlocks.end()) {
        m_stateBlocks[key] = HeldStateBlock{recorded, 1};
        if (handle) *handle = recorded;
        return;
    }
    // The first block under a key wins: if key 7 holds handle 3 and this recording got 4, block 4
    // is deleted and the caller gets 3. One key must therefore stand for one set of states.
    DeleteStateBlock(recorded);
    found->second.count++;
    if (handle) *handle = found->second.handle;
}

// This does not raise the count, so a handle found this way carries no release of its own.
int CRenderDevice::FindStateBlock(int key) {
    auto found = m_stateBlocks.find(key);
    return found == m_stateBlocks.end() ? -1 : found->second.handle;
}

// Shared blocks are found by handle, and one with holders left only loses a count. A handle not in
// the table is a private one from key -1 and is deleted at once.
void CRenderDevice::ReleaseStateBlock(int handle) {
    bool held = false;
    for (auto it = m_stateBlocks.begin(); it != m_stateBlocks.end();) {
        if (it->second.handle != handle) {
            ++it;
            continue;
        }
        held = true;
        if (--it->second.count <= 0) {
            DeleteStateBlock(handle);
            it = m_stateBlocks.erase(it);
        } else {
            ++it;
        }
    }
    if (!held) DeleteStateBlock(handle);
}

// Zero width and height select the full viewport whatever x and y are. Otherwise pixels are cut to
// whole numbers: 33 percent of 640 gives 211. The aspect is height over width, 0.75 for 640 x 480,
// and keeps its old value when the width is 0.
void CRenderDevice::PlaceViewport(float x, float y, float width, float height) {
    if (width == 0.0f && height == 0.0f) {
        std::memcpy(m_viewport, m_fullViewport, sizeof(m_viewport));
    } else {
        m_viewport[0] = static_cast<int>(x * 0.01f * static_cast<float>(m_fullViewport[2]));
        m_viewport[1] = static_cast<int>(y * 0.01f * static_cast<float>(m_fullViewport[3]));
        m_viewport[2] = static_cast<int>(width * 0.01f * static_cast<float>(m_fullViewport[2]));
        m_viewport[3] = static_cast<int>(height * 0.01f * static_cast<float>(m_fullViewport[3]));
    }
    if (m_viewport[2] > 0) m_aspect = static_cast<float>(m_viewport[3]) / static_cast<float>(m_viewport[2]);
}

bool CRenderDevice::ReadBackBuffer(std::vector<uint8_t>& pixels, int& pitch) {
    pitch = 0;
    const void* locked = LockBackBuffer(&pitch);
    if (!locked) return false;
    // Whole rows are copied, padding included, so readers must step by the pitch. A pitch or
    // height of 0 or less yields no bytes and a false result, but the buffer is still unlocked.
    const size_t bytes = pitch > 0 && m_height > 0 ? static_cast<size_t>(pitch) * static_cast<size_t>(m_height) : 0;
    pixels.resize(bytes);
    if (bytes > 0) std::memcpy(pixels.data(), locked, bytes);
    UnlockBackBuffer();
    return bytes > 0;
}
