// Textures made ready for a show beside the converted scene.
#include "texture_export.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>

#include "pcx_decoder.h"

namespace {

// The dot > 0 test keeps a name that is all extension, such as ".png", from becoming empty. Only
// the last extension goes: "Maps\Wood.Old.TGA" gives "wood.old".
std::string LowerBaseName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // tolower is undefined for negative values, so bytes above 127 go through unsigned char first.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The error_code overload makes a path that cannot be queried a plain false instead of an
// exception, so Read can go on to its next candidate.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

// stb may hand over the encoded picture in several pieces, so each call adds to the vector passed
// as context.
void AppendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(context);
    bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

bool StartsWith(const std::vector<unsigned char>& bytes, std::initializer_list<unsigned char> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

CTextureExport::CTextureExport(const aiScene& scene, std::string inputFolder, std::string outputFolder,
                               std::function<void(const std::string&)> warning)
    : m_scene(scene),
      m_inputFolder(std::move(inputFolder)),
      m_outputFolder(std::move(outputFolder)),
      m_warning(std::move(warning)) {}

// Starts from the largest power not above size, at most 4096, then steps up when the next one is
// as near or nearer. 90 stays at 64 (26 away against 38), 100 becomes 128 (36 against 28), and a
// tie such as 96 goes up. Sizes below 1 give 1.
int CTextureExport::NearestPowerOfTwo(int size) {
    int power = 1;
    while (power * 2 <= size && power < 4096) power *= 2;
    if (power < 4096 && size - power >= power * 2 - size) power *= 2;
    return power;
}

// Each distinct path is read and written once; later materials get the remembered name. Failures
// are remembered too, as "", with the reason kept apart so that the warning can be repeated for
// every material that asks.
std::string CTextureExport::Provide(const std::string& material, const std::string& path) {
    auto done = m_provided.find(path);
    if (done == m_provided.end()) {
        std::vector<unsigned char> bytes;
        std::string name, why;
        std::string written;
        if (Read(path, bytes, name, why)) written = Write(bytes, name, why);
        done = m_provided.emplace(path, written).first;
        if (written.empty()) m_reasons[path] = why;
    }
    if (done->second.empty() && m_warning)
        m_warning("material \"" + material + "\": texture \"" + path + "\" is left out: " + m_reasons[path]);
    return done->second;
}

bool CTextureExport::Read(const std::string& path, std::vector<unsigned char>& bytes, std::string& name,
                          std::string& why) const {
    // Pictures stored in the scene win over files on disk.
    if (const aiTexture* texture = m_scene.GetEmbeddedTexture(path.c_str())) {
        std::string stored = texture->mFilename.length ? texture->mFilename.C_Str() : "";
        // A stored picture without a file name is named from its index: "*0" gives "texture0".
        name = !stored.empty() ? LowerBaseName(stored) : path[0] == '*' ? "texture" + path.substr(1) : LowerBaseName(path);
        // In assimp a height of 0 marks a compressed picture, and mWidth is then its length in
        // bytes, not texels.
        if (texture->mHeight == 0) {
            const auto* data = reinterpret_cast<const unsigned char*>(texture->pcData);
            bytes.assign(data, data + texture->mWidth);
            return true;
        }
        // Texels as they are, blue-green-red-alpha: made a PNG on the way.
        std::vector<unsigned char> rgb(size_t(texture->mWidth) * texture->mHeight * 3);
        for (size_t index = 0; index < size_t(texture->mWidth) * texture->mHeight; ++index) {
            rgb[index * 3] = texture->pcData[index].r;
            rgb[index * 3 + 1] = texture->pcData[index].g;
            rgb[index * 3 + 2] = texture->pcData[index].b;
        }
        // Encoding to memory lets Write treat raw texels like any picture file.
        if (stbi_write_png_to_func(AppendBytes, &bytes, int(texture->mWidth), int(texture->mHeight), 3, rgb.data(),
                                   int(texture->mWidth) * 3))
            return true;
        why = "its texels could not be made a picture";
        return false;
    }
    if (!path.empty() && path[0] == '*') {
        why = "the model names a stored picture it does not hold";
        return false;
    }
    if (path[0] == '$' || path.rfind("Procedural", 0) == 0) {
        why = "the name is the importer's placeholder, not a picture";
        return false;
    }
    namespace fs = std::filesystem;
    std::string forward = path;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    const fs::path folder = m_inputFolder.empty() ? fs::path(".") : fs::path(m_inputFolder);
    // For "maps\wood.png" this tries maps/wood.png from the working directory, then the same under
    // the input folder, then wood.png directly in that folder. The last finds textures whose
    // recorded folder no longer exists.
    std::vector<fs::path> candidates = {fs::path(forward), folder / forward, folder / fs::path(forward).filename()};
    // Joining a folder with an absolute path yields the absolute path again, so the second
    // candidate would repeat the first.
    if (fs::path(forward).is_absolute()) candidates.erase(candidates.begin() + 1);
    for (const fs::path& candidate : candidates) {
        if (ReadWholeFile(candidate, bytes)) {
            name = LowerBaseName(forward);
            return true;
        }
    }
    why = "no such file beside the model";
    return false;
}

// Reserves the name it returns: "wood.png", then "wood_2.png". The extension counts, so "wood.jpg"
// and "wood.png" can coexist.
std::string CTextureExport::FreeName(const std::string& base, const char* extension) {
    std::string stem = base.empty() ? "texture" : base;
    std::string name = stem + extension;
    for (int suffix = 2; m_usedNames.count(name); ++suffix) name = stem + "_" + std::to_string(suffix) + extension;
    m_usedNames.insert(name);
    return name;
}

// Returns the file name without its folder, or "" with why set.
std::string CTextureExport::Write(const std::vector<unsigned char>& bytes, const std::string& name, std::string& why) {
    // PCX is read here (the picture library has no reader for it) and always written as a PNG.
    PcxPicture pcx;
    const bool isPcx = LooksLikePcx(bytes.data(), bytes.size());
    if (isPcx && !DecodePcx(bytes.data(), bytes.size(), pcx, why)) {
        why = "the picture cannot be decoded (" + why + ")";
        return "";
    }
    int width = pcx.width, height = pcx.height, channels = 3;
    if (!isPcx && (bytes.empty() || !stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels))) {
        const char* reason = stbi_failure_reason();
        why = std::string("the picture cannot be decoded (") + (reason ? reason : "unknown format") + ")";
        return "";
    }
    // The leading bytes decide the format, whatever the extension of the source said.
    const bool jpeg = StartsWith(bytes, {0xFF, 0xD8});
    const bool png = StartsWith(bytes, {0x89, 'P', 'N', 'G'});
    const int wide = NearestPowerOfTwo(width), high = NearestPowerOfTwo(height);
    // The name is reserved from here on, so every failure below must erase it again.
    const std::string written = FreeName(name, jpeg ? ".jpg" : ".png");
    const std::string target = (std::filesystem::path(m_outputFolder) / written).string();
    bool ok = false;
    if ((jpeg || png) && wide == width && high == height) {
        // Already a picture the player reads at a size it keeps whole: the bytes as they are.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Flushing before the test brings out errors still hidden in the stream's buffer.
        ok = bool(out.flush());
    } else {
        int w = pcx.width, h = pcx.height, c = 0;
        // Three channels are forced, so alpha is dropped here, while a picture copied unchanged
        // keeps it.
        unsigned char* pixels =
            isPcx ? pcx.rgb.data() : stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &c, 3);
        if (!pixels) {
            const char* reason = stbi_failure_reason();
            why = std::string("the picture cannot be decoded (") + (reason ? reason : "unknown format") + ")";
            m_usedNames.erase(written);
            return "";
        }
        std::vector<unsigned char> sized(size_t(wide) * high * 3);
        if (wide == w && high == h) {
            std::memcpy(sized.data(), pixels, sized.size());
        } else {
            // Each side is fitted on its own, so proportions can change: 300 x 200 becomes 256 x
            // 256. A stride of 0 means tightly packed rows.
            stbir_resize_uint8(pixels, w, h, 0, sized.data(), wide, high, 0, 3);
        }
        // PCX pixels belong to the pcx object; only stb's buffer is freed by hand.
        if (!isPcx) stbi_image_free(pixels);
        ok = jpeg ? stbi_write_jpg(target.c_str(), wide, high, 3, sized.data(), 95) != 0
                  : stbi_write_png(target.c_str(), wide, high, 3, sized.data(), wide * 3) != 0;
    }
    if (!ok) {
        why = "it cannot be written to " + target;
        m_usedNames.erase(written);
        return "";
    }
    ++m_written;
    return written;
}
