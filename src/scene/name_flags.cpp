// Mesh flags from names and user properties, and the morph handlers that read their frames there.
#include "scene/name_flags.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "scene/meshe.h"
#include "scene/object_flags.h"

namespace {

// Turns a mesh's name and user properties into its flags, batching choice and morph settings.
// ParseNameFlags walks a constant table for each mesh; a matching entry adds its bits or runs a
// handler, which may read frame numbers from the same name or change vertices. The alpha stage
// choices and the skinning offset follow, and last comes the working copy of the vertices for
// meshes that can't be batched. Results are stored in the mesh; nothing is kept here between
// calls.
void MorphSource(CMeshe* meshe) {
    meshe->AddFlags(kFlagMorphSource);
    // The start frame is required: "Face.f10" gives 10, and a name without a readable ".f" number
    // is a user error.
    if (!ReadNameNumber(meshe->GetName(), ".f", &meshe->morphStart))
        ThrowUserError("Error : Could not find start frame for Morph object [%s].", meshe->GetName().c_str());
    if (meshe->GetName().find(".Loop") != std::string::npos) meshe->AddFlags(kFlagMorphLoop);
}

void MorphTarget(CMeshe* meshe) {
    meshe->AddFlags(kFlagMorphTarget);
    // Works because ParseNameFlags sets the drawn flag before it walks the table; set afterwards,
    // it would undo this.
    meshe->ClearFlags(kFlagDrawn);
    const std::string& name = meshe->GetName();
    if (!ReadNameNumber(name, ".f", &meshe->morphStart) || !ReadNameNumber(name, ".c", &meshe->morphIndex))
        ThrowUserError("Error : Could not find start frame for Morph object [%s].", name.c_str());
    // Optional: without a readable ".e" number morphEnd keeps the value it had.
    ReadNameNumber(name, ".e", &meshe->morphEnd);
}

// Unlit: full white vertex colours, alpha kept.
void NoLight(CMeshe* meshe) {
    // The vertices must be in CPU memory before the loop, which turns a colour of 0x80402010 into
    // 0x80FFFFFF.
    meshe->MaterializeGeometry();
    for (RenderVertex& vertex : meshe->sourceVertices) vertex.diffuse |= 0x00FFFFFF;
}

// Suffixes match anywhere in a name, so entries can overlap: "Tree.AlphaMap" also matches ".Alpha"
// and gets both bits, 0x101. An entry with neither bits nor handler can still stop batching.
constexpr NameFlagEntry kTable[] = {
    {".Alpha", kFlagAlpha, true, nullptr},
    {".SrcAlpha", kFlagSrcAlpha, true, nullptr},
    {".AlphaMap", kFlagAlphaMap, true, nullptr},
    {".EnvMap", kFlagEnvMap, false, nullptr},
    {".Floor", kFlagFloor, true, nullptr},
    {".Wire", kFlagWire, true, nullptr},
    {".MorphSrc", 0, false, MorphSource},
    {".MorphDest", 0, false, MorphTarget},
    {".NoCull", kFlagNoCull, true, nullptr},
    {".NoLight", 0, true, NoLight},
    {".NoDynaLight", kFlagNoDynaLight, true, nullptr},
    {".Hide", kFlagHide, true, nullptr},
    {".NoFog", kFlagNoFog, true, nullptr},
    {".Ray", kFlagRay, true, nullptr},
    {".RootLod", kFlagRootLod, true, nullptr},
    {".Lod", kFlagLod, true, nullptr},
    {".UserModif", kFlagUserModif, false, nullptr},
    {".CastShadow", 0, false, nullptr},
    {".NoMipMap", kFlagNoMipMap, true, nullptr},
    {".Flat", kFlagFlat, true, nullptr},
    {".Normals", kFlagNormals, false, nullptr},
    {".Mirror", kFlagMirror, true, nullptr},
    {".BinMap", kFlagBinMap, false, nullptr},
    {".Sprite", kFlagSprite, false, nullptr},
};

// True when `value` is the user property `key` (the default being "0").
bool PropertyIs(const std::map<std::string, std::string>& properties, std::string_view key, std::string_view value) {
    auto found = properties.find(std::string(key));
    return found != properties.end() && found->second == value;
}

// Every mesh of a scene is matched against the whole table, so the suffix's lowercase form is made on
// the stack and the properties are only looked up when the mesh has any.
bool Matches(const CMeshe* meshe, const char* suffix) {
    const std::string& name = meshe->GetName();
    std::string_view exact = suffix;
    char lowerText[32];
    // Exactly 32 characters still fit, since the view built below carries its own length and needs
    // no terminator.
    if (exact.size() > sizeof(lowerText)) ThrowError("name flag %s is too long", suffix);
    for (size_t i = 0; i < exact.size(); ++i)
        lowerText[i] = exact[i] >= 'A' && exact[i] <= 'Z' ? char(exact[i] - 'A' + 'a') : exact[i];
    std::string_view lower(lowerText, exact.size());
    if (name.find(exact) != std::string::npos || name.find(lower) != std::string::npos) return true;
    const auto& properties = meshe->GetUserProperties();
    if (properties.empty()) return false;
    return PropertyIs(properties, lower.substr(1), "1") || PropertyIs(properties, exact.substr(1), "1");
}

// Text that equals none of the choices leaves the value as it was.
void ReadChoice(const CMeshe* meshe, const char* key, const char* fallback,
                std::initializer_list<std::pair<const char*, int>> choices, int* value) {
    std::string text = meshe->GetUserProperty(key, fallback);
    for (const auto& [name, number] : choices)
        if (text == name) *value = number;
}

}  // namespace

std::span<const NameFlagEntry> NameFlagTable() { return kTable; }

bool ReadNameNumber(const std::string& name, const char* marker, int* value) {
    size_t at = name.find(marker);
    if (at == std::string::npos) return false;
    // Skips the marker, which must therefore be two characters long. In "Head.f10.c2" the marker
    // ".f" is at 4, so the number is the text from 6 up to the dot at 8: "10".
    size_t start = at + 2;
    size_t end = name.find('.', start);
    std::string number = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Read as "%d" would, without its undefined overflow.
    char* stop = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old ERANGE would reject
    // a good number.
    errno = 0;
    long parsed = std::strtol(number.c_str(), &stop, 10);
    // A stop at the start means no number was read; the range test matters where long is wider
    // than 32 bits. On failure the value stays untouched.
    if (stop == number.c_str() || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<int>(parsed);
    return true;
}

void ParseNameFlags(CMeshe* meshe) {
    meshe->SetFlags(kFlagDrawn);
    meshe->batchable = true;
    for (const NameFlagEntry& entry : kTable) {
        if (!Matches(meshe, entry.suffix)) continue;
        if (entry.handler) entry.handler(meshe);
        else meshe->AddFlags(entry.bits);
        if (!entry.keepsBatchable) meshe->batchable = false;
    }
    ReadChoice(meshe, "AlphaOp", "Arg1", {{"Arg1", 1}, {"Add", 3}, {"Subtract", 5}, {"Modulate", 2}}, &meshe->alphaOp);
    ReadChoice(meshe, "AlphaArg1", "Diffuse", {{"Diffuse", 2}, {"Texture", 1}, {"Previous", 0}}, &meshe->alphaArg1);
    ReadChoice(meshe, "AlphaArg2", "Texture", {{"Diffuse", 2}, {"Texture", 1}, {"Previous", 0}}, &meshe->alphaArg2);
    // Must run once per mesh: a second pass would add the position again.
    if (!meshe->bones.empty()) {
        meshe->batchable = false;
        meshe->AddFlags(kFlagSkinned);
        meshe->MaterializeGeometry();
        // Skinning works in scene space.
        for (RenderVertex& vertex : meshe->sourceVertices) {
            vertex.x += meshe->staticPosition.x;
            vertex.y += meshe->staticPosition.y;
            vertex.z += meshe->staticPosition.z;
        }
    }
    if (!meshe->batchable) {
        meshe->MaterializeGeometry();
        // Copied last, so that it includes the whitened colours and the skinning offset.
        meshe->workingVertices = meshe->sourceVertices;
    }
}
