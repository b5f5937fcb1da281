// Loading textures by name: sharing by key, alpha maps, "nodither", power-of-two sizes, dynamic effects.
#include "render/texture.h"

#include <algorithm>
#include <cctype>

#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "render/device.h"
#include "render/picture_prefetch.h"
#include "resources/image_loaders.h"

namespace {
// Turns picture names into pixels and hands them to the graphics half of the texture. Load first
// asks whether the sharing key is registered; if not, it decodes through the extension table,
// merges an alpha map when one is set, and calls Upload. SetAlphaMap must come before Load,
// because the alpha map name is part of that key. The table is a function-local static, so it
// exists even when a loader is registered during static initialisation. Dynamic effects are made
// by one registered creator and owned by their texture.
std::map<std::string, TextureLoader>& Loaders() {
    static std::map<std::string, TextureLoader> loaders{{"png", &LoadPngImage}, {"jpg", &LoadJpegImage}};
    return loaders;
}

DynamicTextureCreator g_dynamicTextureCreator = nullptr;

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 must be made
    // unsigned first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}
}  // namespace

// Gives "sky.png" for "Data/Sky.PNG", and an empty string for null. The folder is dropped, so
// equally named pictures from two folders share one name in the key.
std::string TextureBaseName(const char* fileName) {
    std::string name = fileName ? fileName : "";
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return Lower(name);
}

CTexture::CTexture(CRenderDevice* device) : m_device(device) {}

CTexture::~CTexture() {
    if (m_dynamicEffect) {
        // The name is unregistered while the effect still exists, so the deletion comes after the
        // device has been told to drop the texture.
        if (m_device) m_device->UnregisterDynamicTexture(m_dynamicName.c_str());
        delete m_dynamicEffect;
        m_dynamicEffect = nullptr;
    }
}

// Registering an extension again replaces its loader, and a null loader makes the extension
// unsupported for both IsPictureName and LoadGFX.
void CTexture::RegisterLoader(const std::string& extension, TextureLoader loader) { Loaders()[Lower(extension)] = loader; }

void CTexture::SetDynamicTextureCreator(DynamicTextureCreator creator) { g_dynamicTextureCreator = creator; }

std::string AlphaMapBaseName(const char* fileName) {
    std::string name = fileName ? fileName : "";
    size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void CTexture::SetAlphaMap(const char* fileName, int value) {
    // The alpha map keeps its case: it is part of the sharing key as given.
    m_alphaMapName = AlphaMapBaseName(fileName);
    m_alphaMapValue = value;
}

// Looks only at the text after the last dot, in either case; whether the file exists is not
// checked.
bool CTexture::IsPictureName(const std::string& fileName) {
    size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos) return false;
    auto found = Loaders().find(Lower(fileName.substr(dot + 1)));
    return found != Loaders().end() && found->second;
}

bool CTexture::LoadGFX(const char* fileName, std::vector<uint8_t>& pixels, int& width, int& height) {
    std::string name = fileName ? fileName : "";
    size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
    auto found = Loaders().find(extension);
    // The loader call below dereferences found, so it depends on this error leaving the function.
    if (found == Loaders().end() || !found->second)
        ThrowUserError("LoadGFX : Unable to load file [%s], unsupported file type [%s]", name.c_str(), extension.c_str());
    found->second(name, pixels, width, height);
    // A decoder that hands back fewer bytes than its size says is refused here rather than read past.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height * 3)
        ThrowUserError("LoadGFX : Unable to load file [%s], image data is truncated", name.c_str());
    return true;
}

// The colour buffer must hold width * height * 3 bytes; LoadGFX checks this for the pictures it
// decodes.
std::vector<uint8_t> CTexture::MergeAlpha(const std::vector<uint8_t>& color, int width, int height,
                                          const std::vector<uint8_t>& alpha, int alphaWidth, int alphaHeight) {
    std::vector<uint8_t> merged(static_cast<size_t>(width) * height * 4);
    bool sameSize = alphaWidth == width && alphaHeight == height;
    float rowStep = height > 0 ? static_cast<float>(alphaHeight) / static_cast<float>(height) : 0.0f;
    float columnStep = width > 0 ? static_cast<float>(alphaWidth) / static_cast<float>(width) : 0.0f;
    size_t alphaPixels = alpha.size() / 3;
    for (int y = 0; y < height; ++y) {
        int sourceRow = sameSize ? y : static_cast<int>(static_cast<float>(y) * rowStep);
        for (int x = 0; x < width; ++x) {
            size_t out = (static_cast<size_t>(y) * width + x) * 4;
            size_t in = (static_cast<size_t>(y) * width + x) * 3;
            merged[out] = color[in];
            merged[out + 1] = color[in + 1];
            merged[out + 2] = color[in + 2];
            // Maps the column by the size ratio, rounded down: an alpha image 2 wide over a
            // picture 4 wide has a step of 0.5 and yields columns 0, 0, 1, 1.
            int sourceColumn = sameSize ? x : static_cast<int>(static_cast<float>(x) * columnStep);
            size_t a = static_cast<size_t>(sourceRow) * alphaWidth + sourceColumn;
            // Rounding of the float steps must never reach outside the alpha image.
            merged[out + 3] = a < alphaPixels ? alpha[a * 3] : 0;
        }
    }
    return merged;
}

bool CTexture::Load(const char* fileName, CPicturePrefetch* decoded) {
    const CStopwatch loading;
    m_name = TextureBaseName(fileName);
    if (IsRegistered()) {
        // Null pixels make Upload share the texture already registered under the key, so nothing
        // is decoded.
        Upload(nullptr, 0, 0, HasAlphaMap(), false);
        LogPrint("Cached [ %s ] map.", m_name.c_str());
        if (HasAlphaMap()) LogPrint("Cached [ %s ] map.", m_alphaMapName.c_str());
        return true;
    }
    // A picture decoded ahead of time is preferred; with no prefetch, or when Take answers false,
    // it is decoded now. LoadGFX reports its failures by raising an error, not by returning false.
    auto decode = [decoded](const std::string& name, std::vector<uint8_t>& pixels, int& width, int& height) {
        if (decoded && decoded->Take(name, pixels, width, height)) return true;
        return LoadGFX(name.c_str(), pixels, width, height);
    };
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    if (!decode(m_name, pixels, width, height)) return false;
    bool alpha = HasAlphaMap();
    if (alpha) {
        std::vector<uint8_t> alphaPixels;
        if (!decode(m_alphaMapName, alphaPixels, m_alphaWidth, m_alphaHeight)) return false;
        // From here pixels holds four bytes per pixel instead of three, so the alpha flag given to
        // Upload must match.
        pixels = MergeAlpha(pixels, width, height, alphaPixels, m_alphaWidth, m_alphaHeight);
        LogPrint("Loaded [ %s ] alphamap. (%dx%dx%d)", m_alphaMapName.c_str(), m_alphaWidth, m_alphaHeight,
                 m_device ? m_device->GetBits() : 0);
    }
    // The name is already lower case, so "Sky_NoDither.png" counts too. The alpha map's name is
    // not searched.
    bool noDither = m_name.find("nodither") != std::string::npos;
    Upload(pixels.data(), width, height, alpha, noDither);
    LogPrint("Loaded [ %s ]. (%dx%dx%d)(%.2f secs)", m_name.c_str(), width, height, m_device ? m_device->GetBits() : 0,
             loading.Seconds());
    return true;
}

// Rounds each size to the nearest power: 100 becomes 128, 96 lies midway and becomes 64, and 300
// with a maximum of 256 becomes 256. Zero or less becomes 1.
bool CTexture::FitPowerOfTwo(int& width, int& height) {
    int maximum = m_device ? m_device->GetMaxTextureSize() : 0;
    if (maximum <= 0) maximum = 1 << 30;
    auto fit = [maximum](int& size) {
        int best = 1;
        for (int power = 1; power <= maximum; power *= 2) {
            if (power == size) {
                best = power;
                break;
            }
            // Equal distance keeps the smaller power found first.
            if (std::abs(power - size) < std::abs(best - size)) best = power;
            // Stops before the doubling could pass the maximum; with 1 << 30 one more doubling
            // would overflow int.
            if (power > maximum / 2) break;
        }
        bool same = best == size;
        size = best;
        return same;
    };
    // Both sizes are fitted before the results are combined; calling fit inside the && would leave
    // the height unfitted whenever the width changed.
    bool widthSame = fit(width);
    bool heightSame = fit(height);
    return widthSame && heightSame;
}

void CTexture::CreateDynamic(const char* textureName, const char* effectName) {
    // An existing effect is kept, so a second call changes neither the effect nor the registered
    // name.
    if (m_dynamicEffect) return;
    if (!g_dynamicTextureCreator) ThrowUserError("Could not find DynaTexture [%s].\r\n Available are : \r\n", effectName);
    m_dynamicEffect = g_dynamicTextureCreator(this, effectName);
    // With no effect made, the names stay unset and nothing is registered, so the destructor has
    // nothing to undo.
    if (!m_dynamicEffect) return;
    m_dynamicName = textureName ? textureName : "";
    m_dynamicEffectName = effectName ? effectName : "";
    if (m_device) m_device->RegisterDynamicTexture(m_dynamicName.c_str(), this);
    LogPrint("Created dynamic texture [%s] with effect [%s]", m_dynamicName.c_str(), m_dynamicEffectName.c_str());
}

void CTexture::UpdateDynamic(float now) {
    if (m_dynamicEffect) m_dynamicEffect->Update(now);
}

CTexture* MakeTexture(CRenderDevice* device, const std::string& file, const std::string& alphaMap) {
    CTexture* texture = device->CreateTexture();
    try {
        // Set before Load, which builds the sharing key and decides on the merge from the alpha
        // map name.
        if (!alphaMap.empty()) texture->SetAlphaMap(alphaMap.c_str(), 255);
        texture->Load(file.c_str());
    } catch (...) {
        // Nobody holds it yet: a show that goes on after the error (a refused --watch reload) would keep it.
        device->ReleaseTexture(texture);
        throw;
    }
    return texture;
}
