// Shared behaviour of the procedural texture effects.
#include "render/texture_effect.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "render/device.h"
#include "base/name_key.h"
#include "render/texture.h"

// Gives procedural effects pixel access, named parameters and a timed update. Update waits for the
// interval, runs Step, then WriteTexture locks the texture, passes the view to Write and unlocks.
// TexelView copies texels with memcpy, so rows need no alignment, and widens 16-bit texels to 32
// bits; coordinates are not checked and must lie inside the view. Size and palette format are
// taken from the texture once, when the effect is constructed.
uint32_t TexelView::Get(int x, int y) const {
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    if (format == TexelFormat::Argb8888) {
        uint32_t texel;
        std::memcpy(&texel, row + x * 4, 4);
        return texel;
    }
    uint16_t texel;
    std::memcpy(&texel, row + x * 2, 2);
    return texel;
}

void TexelView::Set(int x, int y, uint32_t texel) const {
    uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    if (format == TexelFormat::Argb8888) {
        std::memcpy(row + x * 4, &texel, 4);
    } else {
        uint16_t small = static_cast<uint16_t>(texel);
        std::memcpy(row + x * 2, &small, 2);
    }
}

namespace {

// No texture means 32-bit. Without a device the red mask stays 0, so a 16-bit texture with no
// alpha map becomes Argb1555.
TexelFormat FormatOf(const CTexture* texture) {
    if (!texture) return TexelFormat::Argb8888;
    uint32_t redMask = 0;
    if (CRenderDevice* device = texture->GetDevice()) redMask = device->GetColorMasks()[0];
    return ChooseTexelFormat(texture->GetBits(), texture->HasAlphaMap(), redMask);
}

}  // namespace

CTextureEffect::CTextureEffect(CTexture* texture)
    : m_texture(texture),
      m_width(texture ? texture->GetWidth() : 0),
      m_height(texture ? texture->GetHeight() : 0),
      m_palette(FormatOf(texture)) {
    // The bindings keep addresses of this object's members, so they hold only while the object
    // stays where it was built.
    BindParam("UpdateInterval", ParamType::Float, &m_updateInterval);
    BindParam("Palette", ParamType::String, &m_paletteText, [this](float) { m_palette.SetPaletteText(m_paletteText); });
    BindParam("AffectColor", ParamType::Bool, &m_affectColor);
    BindParam("AffectAlpha", ParamType::Bool, &m_affectAlpha);
    BindParam("SrcSatAlpha", ParamType::Bool, &m_srcSatAlpha, [this](float) { SaveAlpha(); });
}

CTextureEffect::~CTextureEffect() = default;

// Keeps m_params sorted by the 16-bit key. Different names with equal keys are refused as well,
// since only the keys are compared.
void CTextureEffect::BindParam(const char* name, ParamType type, void* field, std::function<void(float now)> changed) {
    Param param{name, type, field, std::move(changed)};
    uint16_t key = NameKey(param.name);
    auto at = std::lower_bound(m_params.begin(), m_params.end(), key,
                               [](const Param& p, uint16_t k) { return NameKey(p.name) < k; });
    if (at != m_params.end() && NameKey(at->name) == key) ThrowError("Parameter [%s] declared twice", name);
    m_params.insert(at, std::move(param));
}

bool CTextureEffect::SetParam(const char* name, const char* value, float now) {
    if (!name) name = "";
    if (!value) value = "";
    for (Param& param : m_params) {
        if (param.name != name) continue;
        switch (param.type) {
            case ParamType::Int: {
                errno = 0;
                long number = std::strtol(value, nullptr, 10);
                *static_cast<int*>(param.field) =
                    static_cast<int>(std::clamp(number, static_cast<long>(INT32_MIN), static_cast<long>(INT32_MAX)));
                break;
            }
            case ParamType::Float: *static_cast<float*>(param.field) = std::strtof(value, nullptr); break;
            case ParamType::String: *static_cast<std::string*>(param.field) = value; break;
            // Only the exact texts "Yes" and "1" mean true; "yes" or "true" store false.
            case ParamType::Bool:
                *static_cast<bool*>(param.field) = std::strcmp(value, "Yes") == 0 || std::strcmp(value, "1") == 0;
                break;
        }
        // Runs after the field is stored, because the Palette callback reads the new text from it.
        if (param.changed) param.changed(now);
        return true;
    }
    std::string list;
    for (const Param& param : m_params) list += " - " + param.name + "\r\n";
    ThrowUserError("Layer [%s]\r\nCould not find Parameter [%s]\r\n Available are : \r\n%s", Describe().c_str(), name,
                   list.c_str());
}

void CTextureEffect::Update(float now) {
    if (now - m_lastUpdate < m_updateInterval) return;
    // The next interval counts from this call, so a late frame delays later steps and missed ones
    // are not made up. With an interval of 0.5 and a last step at 2.0, 2.3 is skipped and 2.7
    // steps.
    m_lastUpdate = now;
    Step(now);
    WriteTexture();
}

// True means the texture is locked and UnlockView must follow; on false there is nothing to
// unlock.
bool CTextureEffect::LockView(TexelView& view) {
    if (!m_texture || m_width <= 0 || m_height <= 0) return false;
    int pitch = 0;
    void* pixels = m_texture->LockPixels(&pitch);
    if (!pixels) return false;
    view.pixels = static_cast<uint8_t*>(pixels);
    view.width = m_width;
    view.height = m_height;
    view.format = GetFormat();
    // Without a positive pitch, rows are taken as tightly packed: 256 texels of 16 bits make 512
    // bytes.
    view.pitch = pitch > 0 ? pitch : m_width * TexelSize(view.format);
    return true;
}

void CTextureEffect::UnlockView() { m_texture->UnlockPixels(); }

void CTextureEffect::WriteTexture() {
    TexelView view;
    if (!LockView(view)) return;
    Write(view);
    UnlockView();
}

// Copies the texture's current alpha row by row in the format's own units, so 0 to 15 for
// Argb4444. Setting SrcSatAlpha runs it whether the value is true or false, and a failed lock
// keeps the previous copy.
void CTextureEffect::SaveAlpha() {
    TexelView view;
    if (!LockView(view)) return;
    m_savedAlpha.resize(static_cast<size_t>(m_width) * m_height);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            m_savedAlpha[static_cast<size_t>(y) * m_width + x] = static_cast<uint8_t>(AlphaOf(view.format, view.Get(x, y)));
        }
    }
    UnlockView();
}
