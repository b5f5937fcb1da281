// A part's life: loading, the frame's due blocks and events, the layer pass, the loading screen, stopping.
#include "engine/part.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "base/random.h"
#include "base/user_exception.h"
#include "engine/layer.h"
#include "engine/layer_factory.h"
#include "engine/part_audio.h"
#include "engine/sound_system.h"
#include "render/bitmap_font.h"
#include "render/device.h"
#include "render/texture.h"
#include "resources/file.h"

namespace {

// Seconds a description lasts, and the seconds before the PartEnd block at which the next part's
// loading sample starts.
constexpr float kDescriptionLife = 5.0f;
constexpr float kNextLoadLead = 2.0f;

// Empty pieces are kept: "a,,b" gives three, and an empty text gives one empty piece. The result
// therefore has at least one element, which PrepareLoadingScreen relies on when it reads image[0].
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t found = text.find(separator, start);
        pieces.push_back(text.substr(start, found == std::string::npos ? std::string::npos : found - start));
        if (found == std::string::npos) break;
        start = found + 1;
    }
    return pieces;
}

// sscanf leaves value untouched when no number can be read, so the fallback survives.
float ReadFloatOr(const std::string& text, float fallback) {
    float value = fallback;
    std::sscanf(text.c_str(), "%f", &value);
    return value;
}

}  // namespace

// An infinite trigger is never below the part time, so no loading sample starts unless Start finds
// a PartEnd event.
CPart::CPart(CRenderDevice* device)
    : m_device(device), m_layers("layer"), m_nextLoadTrigger(std::numeric_limits<float>::infinity()) {
    if (m_device) m_font = m_device->GetFont("font1.png");
}

CPart::~CPart() {
    // The sample was started on the bytes of m_sampleFile, so it is aborted before the members are
    // destroyed.
    if (m_loadingSample) m_loadingSample->Abort();
    m_loadingSample.reset();
    Stop();
}

void CPart::SortTimeBlocks() {
    std::stable_sort(m_timeBlocks.begin(), m_timeBlocks.end(),
                     [](const TimeBlock& a, const TimeBlock& b) { return a.time < b.time; });
}

float CPart::GetTime() const { return CClock::Now() - m_startTime; }

CLayer* CPart::FindLayer(const std::string& name) const { return m_layers.Find(name); }

// Everything slow happens before the clock is read near the end, so loading time does not count as
// part time. Starting again is possible because the done marks and descriptions are reset first.
void CPart::Start() {
    if (m_device) m_device->FlushDeferredReleases();
    DrawLoadingScreen();

    m_endOfShow = false;
    m_descriptions.clear();
    for (TimeBlock& block : m_timeBlocks) {
        block.done = 0;
        for (const ScriptEvent& event : block.events) {
            // A PartEnd in the block at 60 s puts the trigger at 58 s. With several PartEnd events
            // the last one in the list decides.
            if (event.op == EventOp::PartEnd) m_nextLoadTrigger = block.time - kNextLoadLead;
        }
    }

    if (!m_nextLoadSampleFile.empty()) {
        // Opened while loading, so that StartLoadingSample only has to hand over the file's data
        // in the middle of the show.
        m_sampleFile.Close();
        if (!m_sampleFile.Open(m_nextLoadSampleFile)) ThrowUserError("Cannot open [%s]%s", m_nextLoadSampleFile.c_str(), LeftOutArchivesNote().c_str());
    }

    RunLoadingBlock();

    if (CPartAudio* audio = GetPartAudio()) m_music = audio->StartMusic(*this);

    // One clock reading serves the part and its layers, so a layer made by the loading block
    // starts exactly at part time zero, however long the loading took.
    const float now = CClock::Now();
    for (const auto& layer : m_layers.Items()) layer->SetStartTime(now);
    m_startTime = now;

    // The sample from the previous part is finished only here, so it can cover the whole of the
    // loading.
    if (m_handedSample) {
        m_handedSample->Finish();
        m_handedSample.reset();
    }
}

// Only the first negative-time block runs while loading, its events last to first, creations only. It stays
// in the list, marked done, so that the part can be started again (seeking back).
void CPart::RunLoadingBlock() {
    auto loading = std::find_if(m_timeBlocks.begin(), m_timeBlocks.end(), [](const TimeBlock& b) { return b.time < 0.0f; });
    if (loading == m_timeBlocks.end()) return;
    loading->done = 1;
    for (auto event = loading->events.rbegin(); event != loading->events.rend(); ++event) {
        if (event->op != EventOp::Create) continue;
        // This path calls CreateLayer directly and not through RunEvent, so it records the
        // location itself.
        m_eventLocation = event->location;
        // Each loading step is a frame of its own: the loading screen is drawn after it.
        CreateLayer(*event, true, MakeFrame(CClock::Now()));
        DrawLoadingScreen();
    }
    // The expiry is in part time, which starts at zero after loading, so the life alone is the
    // right value.
    if (!loading->description.empty()) m_descriptions.push_back({loading->description, kDescriptionLife});
}

FrameContext CPart::MakeFrame(float now) const { return FrameContext{now, m_device, GetSoundSystem()}; }

bool CPart::Update() {
    const FrameContext frame = MakeFrame(CClock::Now());
    const float t = frame.now - m_startTime;

    // Once a sample exists the test fails, so it is not started a second time.
    if (!m_loadingSample && m_nextLoadTrigger < t) StartLoadingSample();
    if (m_music) m_music->FollowSpeed(CClock::GetSpeed());

    m_createdThisFrame.clear();
    for (TimeBlock& block : m_timeBlocks) {
        // Stopping at the first future block needs the list sorted by time. Negative-time blocks
        // that the loading step left undone come due here on the first frame.
        if (block.time > t) break;
        if (block.done) continue;
        if (!block.description.empty()) m_descriptions.push_back({block.description, t + kDescriptionLife});
        // Marked before its events run, so a block cut short by End or PartEnd is not run again by
        // a later Update.
        block.done = 1;
        for (const ScriptEvent& event : block.events) {
            // End and PartEnd drop the remaining events and blocks of this frame, and nothing is
            // rendered.
            if (!RunEvent(event, false, frame)) {
                m_createdThisFrame.clear();
                return false;
            }
        }
    }
    // Start times are given after all due events have run, so layers created in one frame share
    // the same start, and before RenderLayers, so their first tick already has it.
    for (CLayer* layer : m_createdThisFrame) layer->SetStartTime(t + m_startTime);
    m_createdThisFrame.clear();

    RenderLayers(frame);
    m_layers.RemoveOneExpired(frame.now);
    if (m_showDescriptions) DrawDescriptions(t);
    return true;
}

void CPart::StartLoadingSample() {
    if (m_nextLoadSampleFile.empty()) return;
    CPartAudio* audio = GetPartAudio();
    if (!audio) return;
    m_loadingSample = audio->StartLoadingSample(m_sampleFile.Data(), m_sampleFile.Size());
}

// False tells Update that the part is over. End also sets m_endOfShow, which is how the caller
// tells the end of the show from a PartEnd.
bool CPart::RunEvent(const ScriptEvent& event, bool loading, const FrameContext& frame) {
    m_eventLocation = event.location;
    switch (event.op) {
        case EventOp::Create: CreateLayer(event, loading, frame); return true;
        case EventOp::Update: m_layers.Update(event, frame); return true;
        case EventOp::Delete: DeleteLayer(event); return true;
        case EventOp::End: m_endOfShow = true; return false;
        case EventOp::PartEnd: return false;
    }
    return true;
}

void CPart::CreateLayer(const ScriptEvent& event, bool loading, const FrameContext& frame) {
    // An unknown name throws inside the factory, before the stack is touched. The unique_ptr owns
    // the layer until the stack takes it over.
    std::unique_ptr<CLayer> made(CLayerFactory::Get().Create(m_device, event.name));
    CLayer* layer = m_layers.Create(std::move(made), event, frame, loading);
    // Layers made while loading are left out because Start gives them their start time itself.
    if (!loading) m_createdThisFrame.push_back(layer);
}

void CPart::DeleteLayer(const ScriptEvent& event) {
    // A layer created earlier in this frame must not be given its start time after it is gone.
    if (CLayer* layer = m_layers.Find(event.name)) std::erase(m_createdThisFrame, layer);
    m_layers.Delete(event.name);
}

void CPart::RenderLayers(const FrameContext& frame) {
    for (size_t i = 0; i < m_layers.Size(); ++i) {
        CLayer* layer = m_layers[i];
        try {
            layer->Tick(frame);
        } catch (const CUserException&) {
            throw;
        } catch (...) {
            ThrowUserError("An error has occured while rendering : %s (id:%s)", layer->GetClassName(),
                           layer->GetName().c_str());
        }
    }
}

void CPart::DrawDescriptions(float partTime) {
    if (m_font && m_device) {
        const CVideoMode* mode = m_device->GetSelectedMode();
        int screenHeight = mode ? mode->height : m_device->GetHeight();
        int step = m_font->GetHeight() + 4;
        // Lines are counted from 1 and stacked upwards from the bottom: with a height of 480 and a
        // font height of 16 the step is 20, so they print at 460, 440 and so on.
        int line = 1;
        for (const Description& description : m_descriptions) {
            m_font->Print(nullptr, 10, screenHeight - step * line, "%s", description.text.c_str());
            ++line;
        }
    }
    // At most one description goes per frame, and only from the end of the list, so an older one
    // stays until those after it are gone.
    if (!m_descriptions.empty() && partTime > m_descriptions.back().expiry) m_descriptions.pop_back();
}

// Covers both roles a sample can have here: the one this part started for its successor and the
// one it received from its predecessor.
void CPart::AbortLoadingSample() {
    if (m_loadingSample) m_loadingSample->Abort();
    m_loadingSample.reset();
    if (m_handedSample) m_handedSample->Abort();
    m_handedSample.reset();
}

void CPart::Stop() {
    m_layers.Clear();
    // These are plain pointers to layers the stack has just deleted, so they must go with them.
    m_createdThisFrame.clear();
    m_music.reset();
    ReleaseLoadingScreen();
}

// The image setting is "file,width,height" with both sizes optional: "a.png,0.5" sets the width to
// 0.5 and leaves the height alone. The device must exist, which DrawLoadingScreen checks first.
void CPart::PrepareLoadingScreen() {
    m_loadingPrepared = true;
    std::vector<std::string> image = Split(m_loadingImage, ',');
    if (image.size() > 1) m_loadingWidth = ReadFloatOr(image[1], 1.0f);
    if (image.size() > 2) m_loadingHeight = ReadFloatOr(image[2], 1.0f);
    CTexture* texture = m_device->CreateTexture();
    // Stored before Load, so ReleaseLoadingScreen can still find the texture if loading throws.
    // The background takes slot 0 and animation frame i takes slot i + 1.
    m_loadingTextures.push_back(texture);
    texture->Load(image[0].c_str());

    if (m_loadingAnimation.empty()) return;
    for (const std::string& entry : Split(m_loadingAnimation, ';')) {
        std::vector<std::string> pieces = Split(entry, ',');
        // An entry without exactly five pieces, such as the empty one after a trailing ';', is
        // skipped before a texture is made, which keeps textures and frames in step.
        if (pieces.size() != 5) continue;
        CTexture* frame = m_device->CreateTexture();
        m_loadingTextures.push_back(frame);
        frame->Load(pieces[0].c_str());
        m_animationFrames.push_back({ReadFloatOr(pieces[1], 0.0f), ReadFloatOr(pieces[2], 0.0f),
                                     ReadFloatOr(pieces[3], 0.0f), ReadFloatOr(pieces[4], 0.0f)});
    }
}

void CPart::ReleaseLoadingScreen() {
    if (m_device) {
        // Releases are deferred; Start flushes the waiting ones before it loads anything.
        for (CTexture* texture : m_loadingTextures) m_device->ReleaseTextureDeferred(texture);
    }
    m_loadingTextures.clear();
    m_animationFrames.clear();
    // Makes the next DrawLoadingScreen load the textures again.
    m_loadingPrepared = false;
}

namespace {

void DrawCenteredQuad(CRenderDevice* device, float x, float y, float width, float height) {
    const float w = width * 0.5f;
    const float h = height * 0.5f;
    RenderVertex quad[4] = {};
    // Each row holds the x and y offset from the centre, then u and v, in triangle-strip order.
    // The texture coordinates stop just short of 0 and 1, which keeps sampling off the outermost
    // edge.
    const float corners[4][4] = {
        {w, -h, 0.998f, 0.998f}, {w, h, 0.998f, 0.002f}, {-w, -h, 0.002f, 0.998f}, {-w, h, 0.002f, 0.002f}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = x + corners[i][0];
        quad[i].y = y + corners[i][1];
        quad[i].z = 0.0f;
        quad[i].diffuse = 0xFFFFFFFF;
        quad[i].u0 = corners[i][2];
        quad[i].v0 = corners[i][3];
    }
    device->Draw(kTriangleStrip, quad, 4);
}

}  // namespace

void CPart::DrawLoadingScreen() {
    if (m_loadingImage.empty() || !m_device) return;
    if (!m_loadingPrepared) PrepareLoadingScreen();

    // The state is set on every call, because layers are created between two calls and may have
    // changed it.
    m_device->SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
    m_device->EnableLighting(false);
    m_device->EnableAlphaBlend(false);
    m_device->EnableZBuffer(false);
    m_device->BeginScene();
    m_device->SetTexture(0, m_loadingTextures[0]);
    DrawCenteredQuad(m_device, 0.0f, 0.0f, m_loadingWidth, m_loadingHeight);
    if (m_loadingAnimation.size() > 1 && !m_animationFrames.empty()) {
        const AnimationFrame& frame = m_animationFrames[m_currentFrame];
        m_device->SetTexture(0, m_loadingTextures[m_currentFrame + 1]);
        DrawCenteredQuad(m_device, frame.x, frame.y, frame.width, frame.height);
        // With a single frame there is no other to pick, and the modulo below would divide by
        // zero.
        if (m_animationFrames.size() > 1) {
            // A different frame each time: pick among the others.
            size_t next = static_cast<size_t>(CRandom::Next()) % (m_animationFrames.size() - 1);
            // Skips over the current index: with 4 frames and frame 1 showing, the draw gives 0, 1
            // or 2, which become 0, 2 or 3.
            m_currentFrame = next >= m_currentFrame ? next + 1 : next;
        }
    }
    m_device->EndScene();
    m_device->Present();
    m_device->Clear(0);
}
