// The steps that run once a scene file has been read: lights, materials, tracks and parents by name,
// draw lists, particle streams, morph and level-of-detail sets, static and animated objects, mirrors,
// the upload of the geometry and the scene box.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "base/error.h"
#include "base/log.h"
#include "base/math/bounding_box.h"
#include "render/device.h"
#include "render/texture.h"
#include "scene/name_flags.h"
#include "scene/object_flags.h"
#include "scene/scene.h"

namespace {

// Particle streams ask for more than this are cut down: the drawing keeps a record per particle.
constexpr int kMaxParticles = 100000;
// Size handed to CreateRenderTarget for the cube texture of each mirror mesh.
constexpr int kMirrorSize = 256;

// Works on its own copy of the text. The lambda takes unsigned char because std::tolower is
// undefined for negative values, which a plain char above 127 can be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The name up to its first "." outside double quotes, without the quotes.
std::string BaseName(const std::string& name) {
    std::string base;
    // Each quote flips this state and is dropped, so a dot between quotes is kept as part of the
    // name: "a.b"c.d gives a.bc. After an unclosed quote no dot ends the name.
    bool quoted = false;
    for (char c : name) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == '.' && !quoted) break;
        base += c;
    }
    return base;
}

// The text after `marker` up to the next "." or the end.
std::string TextAfter(const std::string& name, const char* marker) {
    size_t at = name.find(marker);
    if (at == std::string::npos) return {};
    // The step of 2 fits markers of two characters, such as ".m". In fire.c50.msmoke.x that marker
    // is found at 8, the text starts at 10 and the next dot is at 15, which gives smoke. A missing
    // marker gives an empty string.
    size_t start = at + 2;
    size_t end = name.find('.', start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Replaces the top byte of each diffuse colour and keeps the other three: 0x00336699 with alpha
// 128 becomes 0x80336699. The alpha must lie in 0 to 255, as higher bits would be shifted out.
void SetVertexAlpha(std::vector<RenderVertex>& vertices, uint32_t alpha) {
    for (RenderVertex& vertex : vertices) vertex.diffuse = (vertex.diffuse & 0x00FFFFFF) | alpha << 24;
}

template <typename T>
void AddOnce(std::vector<T*>& list, T* object) {
    if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

}  // namespace

// MatchParents and SortStaticAndAnimated walk namedObjects, so dynamic lights have to be added
// before those steps to take part in them. Nothing is cleared or checked for duplicates here: a
// second call would list every dynamic light twice.
void CScene::CollectDynamicLights() {
    for (CLight* light : lights) {
        if (!light->isDynamic) continue;
        dynamicLights.push_back(light);
        namedObjects.push_back(light);
    }
}

void CScene::MatchMaterials() {
    // There is no increment in the loop head: erasing an unused material moves the next one into
    // place i, and stepping on would skip it.
    for (size_t i = 0; i < materials.size();) {
        CMaterial* material = materials[i];
        bool used = false;
        for (CMeshe* meshe : meshes) {
            // Material names must match exactly, case included, unlike track names. If two
            // materials share a name, both count as used and the later one stays on the mesh.
            if (meshe->materialName != material->name) continue;
            used = true;
            meshe->material = material;
            // Meshes that keep no CPU copy get the alpha while their geometry is uploaded, in the same pass.
            if (!meshe->batchable) {
                // Transparency runs against alpha: 0 gives 255, fully opaque, and 55 gives 200.
                uint32_t alpha = 255u - material->transparency;
                SetVertexAlpha(meshe->sourceVertices, alpha);
                SetVertexAlpha(meshe->workingVertices, alpha);
            }
            if (meshe->HasFlags(kFlagEnvMap | kFlagBinMap) && material->GetTextureCount() < 2) {
                LogPrint("Warning : Meshe [%s] has flag EnvMap but material [%s] do not have at least 2 textures.",
                         meshe->GetName().c_str(), material->name.c_str());
                meshe->ClearFlags(kFlagEnvMap);
            }
        }
        if (used) {
            ++i;
            continue;
        }
        LogPrint("*** Warning !!! Removing unused material [%s] !! ***", material->name.c_str());
        // No mesh took this material, so it can go. The plain pointer leaves the list first, then
        // the owning entry in m_materials is erased; the pointer must not be followed after that,
        // which is why the name is logged beforehand.
        materials.erase(materials.begin() + static_cast<std::ptrdiff_t>(i));
        m_materials.erase(std::find_if(m_materials.begin(), m_materials.end(),
                                       [material](const auto& owned) { return owned.get() == material; }));
    }

    // Neighbours share textures when drawn in this order.
    std::map<const CMaterial*, size_t> order;
    for (size_t i = 0; i < materials.size(); ++i) order[materials[i]] = i;
    std::stable_sort(meshes.begin(), meshes.end(), [&order](const CMeshe* a, const CMeshe* b) {
        // A mesh without a material gets a rank one past the last material and so sorts behind all
        // meshes that have one. The sort is stable, so meshes with the same material keep their
        // order.
        size_t left = a->material ? order[a->material] : order.size();
        size_t right = b->material ? order[b->material] : order.size();
        return left < right;
    });
    std::vector<CMeshe*> moved;
    std::vector<CMeshe*> kept;
    for (CMeshe* meshe : meshes) {
        // Alpha meshes go behind the others because blending mixes with what has already been
        // drawn. Both groups keep their material order. The flag marks a mesh as moved, so a later
        // run leaves it where the sort puts it.
        if (meshe->HasFlags(kFlagAlpha | kFlagSrcAlpha) && !meshe->HasFlags(kFlagMovedToEnd)) {
            meshe->AddFlags(kFlagMovedToEnd);
            moved.push_back(meshe);
        } else {
            kept.push_back(meshe);
        }
    }
    kept.insert(kept.end(), moved.begin(), moved.end());
    meshes = std::move(kept);
}

void CScene::MatchTracks() {
    std::map<std::string, CObjectTracks*> byName;
    // Keys are lower case, so tracks are found whatever the case of the names. emplace does not
    // overwrite: of several track sets with the same name the first is used.
    for (CObjectTracks* tracks : trackSets) byName.emplace(Lower(tracks->GetName()), tracks);
    auto find = [&byName](const std::string& name) -> CObjectTracks* {
        auto found = byName.find(Lower(name));
        return found == byName.end() ? nullptr : found->second;
    };
    auto findTarget = [&find](const std::string& name) {
        // Targets have no track set under their own name here: it is looked up as the owner's name
        // plus ".target", and only if that is missing as the name plus ".cible".
        CObjectTracks* tracks = find(name + ".target");
        return tracks ? tracks : find(name + ".cible");
    };
    for (CCamera* camera : cameras) {
        camera->SetTracks(find(camera->GetName()));
        if (camera->target) camera->target->SetTracks(findTarget(camera->GetName()));
    }
    for (CLight* light : lights) {
        light->SetTracks(find(light->GetName()));
        light->targetTracks = findTarget(light->GetName());
    }
    for (C3DObjectAnim* object : namedObjects) {
        const std::string& kind = object->GetClassName();
        // These kinds got their tracks in the loops above. Looking up a camera target by its own
        // name here would replace the tracks it was given through its camera's name.
        if (kind == "CCamera" || kind == "CCameraTarget" || kind == "CLight") continue;
        object->SetTracks(find(object->GetName()));
    }
}

void CScene::MatchParents() {
    auto adopt = [this](C3DObjectAnim* parent, C3DObjectAnim* child) {
        // The first parent wins. Child lists are handled before parent names, so a parent that
        // lists the child takes precedence over the one the child itself names.
        if (child->GetParent()) return;
        // A file that makes an object its own ancestor would send every walk up the tree round forever.
        if (parent->IsSelfOrAncestor(child))
            ThrowUserError("Object [%s] of [%s] cannot be the child of [%s]: it would be its own ancestor.",
                           child->GetName().c_str(), m_name.c_str(), parent->GetName().c_str());
        parent->AddChild(child);
    };
    for (C3DObjectAnim* object : namedObjects) {
        for (const std::string& childName : object->pendingChildNames)
            if (C3DObjectAnim* child = FindObject(childName)) adopt(object, child);
        // Child names that match no object are dropped here without a message, whereas a parent
        // name that is not found below stays pending.
        object->pendingChildNames.clear();
    }
    for (C3DObjectAnim* object : namedObjects) {
        if (object->pendingParentName.empty()) continue;
        if (C3DObjectAnim* parent = FindObject(object->pendingParentName)) {
            adopt(parent, object);
            object->pendingParentName.clear();
        }
    }
}

void CScene::SplitDrawLists() {
    // Both lists are filled in the order of meshes, so MatchMaterials has to sort first for its
    // grouping by material to reach the drawing. The lists are appended to, not rebuilt.
    for (CMeshe* meshe : meshes) (meshe->HasFlags(kBlendedFlags) ? blendedMeshes : plainMeshes).push_back(meshe);
}

void CScene::BuildParticleStreams() {
    for (CLight* source : lights) {
        if (!source->isParticleSource) continue;
        std::string base = BaseName(source->GetName());
        for (CLight* destination : lights) {
            // A source pairs with every destination light whose name contains its base name
            // anywhere, and each pair becomes a stream of its own. A source fire.c200.mspark has
            // the base fire, so it pairs with fire.end and also with campfire.
            if (!destination->isParticleDestination || destination->GetName().find(base) == std::string::npos) continue;
            const std::string& name = source->GetName();
            ParticleStream stream;
            // The name must hold both markers and a readable count. A negative count is refused,
            // while zero passes.
            if (name.find(".c") == std::string::npos || name.find(".m") == std::string::npos ||
                !ReadNameNumber(name, ".c", &stream.count) || stream.count < 0) {
                LogPrint("Warning : Particle Source [%s] does not contain Particle Count or texture info, skipping.",
                         name.c_str());
                continue;
            }
            if (stream.count > kMaxParticles) {
                LogPrint("Warning : Particle Source [%s] asks for %d particles, keeping %d.", name.c_str(), stream.count,
                         kMaxParticles);
                stream.count = kMaxParticles;
            }
            stream.source = source;
            stream.destination = destination;
            stream.sourcePosition = source->position;
            stream.destinationPosition = destination->position;
            stream.textureName = TextAfter(name, ".m");
            // The particles are made before the stream is copied into the list, since later
            // changes to this local one would not reach the stored copy.
            SpawnParticles(stream);
            if (m_device) {
                stream.texture = m_device->CreateTexture();
                particleStreams.push_back(stream);
                // The stored stream already refers to this same texture, so loading it through the
                // local one serves both.
                stream.texture->Load(stream.textureName.c_str());
            } else {
                particleStreams.push_back(stream);
            }
        }
    }
}

void CScene::BuildMorphSets() {
    for (CMeshe* source : meshes) {
        if (!source->HasFlags(kFlagMorphSource)) continue;
        const std::string& sourceName = source->GetName();
        // A name without a dot is its own prefix, as substr then takes the whole string. Quotes
        // get no special treatment here, unlike in BaseName.
        std::string prefix = sourceName.substr(0, sourceName.find('.'));
        std::vector<CMeshe*> targets;
        for (CMeshe* other : meshes) {
            if (other == source || other->GetName().find(prefix) == std::string::npos) continue;
            if (!other->HasFlags(kFlagMorphTarget)) {
                LogPrint("**** Warning : found a non-morph object using same PREFIX as an morph object. ignoring.");
                continue;
            }
            if (other->vertexCount != source->vertexCount)
                ThrowUserError("Morph Meshes [%s] and [%s] must have the same number of vertices (Is %d and %d).",
                               sourceName.c_str(), other->GetName().c_str(), source->vertexCount, other->vertexCount);
            targets.push_back(other);
        }
        if (targets.empty()) ThrowUserError("Can't find destination morph meshe for [%s].", sourceName.c_str());
        // Every place of the sequence is blended from, so the indices must fill it without gaps.
        std::vector<CMeshe*> sequence(targets.size() + 1, nullptr);
        // The source holds place 0 and a target with morphIndex n holds place n + 1.
        sequence[0] = source;
        for (CMeshe* target : targets) {
            int index = target->morphIndex;
            // The negative test comes first so that the casts are valid. There are as many free
            // places as targets, so refusing indices out of range and places already taken is
            // enough to leave no gap. Three targets must use 0, 1 and 2; an index of 3 or a second
            // 1 throws.
            if (index < 0 || size_t(index) >= targets.size() || sequence[size_t(index) + 1])
                ThrowUserError("Error : Morph target [%s] of [%s] has index %d; its %d targets need the indices 0 to %d, "
                               "once each.",
                               target->GetName().c_str(), sourceName.c_str(), index, int(targets.size()),
                               int(targets.size()) - 1);
            sequence[size_t(index) + 1] = target;
        }
        // Each mesh ends one before the next one starts: starts of 0, 30 and 60 give ends of 29
        // and 59. The last mesh has no successor and keeps its own morphEnd.
        for (size_t i = 0; i + 1 < sequence.size(); ++i) sequence[i]->morphEnd = sequence[i + 1]->morphStart - 1;
        source->morphSequence = std::move(sequence);
    }
}

// An object counts as animated if it or an ancestor has tracks, if it is a sprite, or if a tracked
// object hangs below it. It needs the tracks and parents matched beforehand, and its results are
// read by BuildLevelsOfDetail and ComputeBox.
void CScene::SortStaticAndAnimated() {
    std::set<C3DObjectAnim*> animated;
    auto animate = [&](C3DObjectAnim* object) {
        // The set keeps an object from being listed twice, since several children can each report
        // the same ancestor.
        if (!animated.insert(object).second) return;
        animatedObjects.push_back(object);
        // An ancestor visited earlier in the loop may already have been filed as static before its
        // tracked child turned up, so it is taken out again.
        staticMeshes.erase(std::remove(staticMeshes.begin(), staticMeshes.end(), object), staticMeshes.end());
    };
    for (C3DObjectAnim* object : namedObjects) {
        bool ancestorTracks = false;
        if (C3DObjectAnim* parent = object->GetParent()) {
            Vector4 sum;
            for (C3DObjectAnim* ancestor = parent; ancestor; ancestor = ancestor->GetParent()) {
                // The sum suits parents that come before their children in namedObjects and are
                // already relative. With a tracked root at x 10 and its child at 15, the child is
                // stored as 5; a grandchild at 18 then finds 5 + 10 = 15 and is stored as 3.
                sum.x += ancestor->staticPosition.x;
                sum.y += ancestor->staticPosition.y;
                sum.z += ancestor->staticPosition.z;
                if (ancestor->GetTracks()) ancestorTracks = true;
            }
            // Only objects in a moving chain are made relative to their ancestors. A child with no
            // tracks on itself or above it keeps its position as read.
            if (ancestorTracks || object->GetTracks()) {
                object->staticPosition.x -= sum.x;
                object->staticPosition.y -= sum.y;
                object->staticPosition.z -= sum.z;
            }
            // Ancestors of a tracked object join the animated ones even without tracks of their
            // own, because the child's position is now relative to them.
            if (object->GetTracks())
                for (C3DObjectAnim* ancestor = parent; ancestor; ancestor = ancestor->GetParent()) animate(ancestor);
        }
        const std::string& kind = object->GetClassName();
        bool isCamera = kind == "CCamera" || kind == "CCameraTarget";
        if ((object->GetTracks() || ancestorTracks || object->HasFlags(kFlagSprite)) && !isCamera) {
            animate(object);
            continue;
        }
        // The object may already be animated through a tracked child visited earlier. The
        // comparison of class names is what makes the cast to CMeshe valid.
        if (kind == "CMeshe" && !animated.count(object)) staticMeshes.push_back(static_cast<CMeshe*>(object));
        // Static objects get their current position here, and ComputeBox reads it for the static
        // meshes.
        if (!animated.count(object)) object->currentPosition = object->staticPosition;
    }
}

// Must follow SortStaticAndAnimated, whose lists decide whether a root is animated and are
// extended here with its levels.
void CScene::BuildLevelsOfDetail() {
    for (CMeshe* root : meshes) {
        if (!root->HasFlags(kFlagRootLod)) continue;
        std::string base = BaseName(root->GetName());
        std::vector<CMeshe*> levels{root};
        for (CMeshe* meshe : meshes)
            if (meshe != root && meshe->HasFlags(kFlagLod) && meshe->GetName().find(base) != std::string::npos)
                levels.push_back(meshe);
        if (levels.size() == 1) {
            LogPrint("Warning : LOD mesh found with no childs. ignoring");
            continue;
        }
        // The root's own distance, when its name gives one.
        ReadNameNumber(root->GetName(), ".d", &root->lodDistance);
        for (size_t i = 1; i < levels.size(); ++i) {
            CMeshe* level = levels[i];
            if (!ReadNameNumber(level->GetName(), ".d", &level->lodDistance))
                ThrowUserError("Cannot find LOD level for meshe [%s]", level->GetName().c_str());
            // The offset has to be taken before the next line overwrites the level's position with
            // the root's.
            Vector3 offset = ToVector3(level->staticPosition) - ToVector3(root->staticPosition);
            level->staticPosition = root->staticPosition;
            level->ShiftBox(offset);
            level->currentPosition.x += offset.x;
            level->currentPosition.y += offset.y;
            level->currentPosition.z += offset.z;
            level->SetTracks(root->GetTracks());
            // A level of a moving root moves with it: it joins the animated objects the root is among.
            bool rootAnimated = std::find(animatedObjects.begin(), animatedObjects.end(), root) != animatedObjects.end();
            if (rootAnimated && std::find(animatedObjects.begin(), animatedObjects.end(), level) == animatedObjects.end()) {
                animatedObjects.push_back(level);
                staticMeshes.erase(std::remove(staticMeshes.begin(), staticMeshes.end(), level), staticMeshes.end());
            }
        }
        // The root is sorted along with its levels, so it need not stay first: a root at 50 with
        // levels at 0 and 200 ends up in the middle. Equal distances keep their order.
        std::stable_sort(levels.begin(), levels.end(),
                         [](const CMeshe* a, const CMeshe* b) { return a->lodDistance < b->lodDistance; });
        root->lodLevels = std::move(levels);
        lodRoots.push_back(root);
    }
}

void CScene::CreateMirrors() {
    // Without cube maps mirrorMeshes stays empty. BuildMesheStateBlock tests the same capability,
    // so mirror meshes then get no environment map stage either.
    if (!m_device || !m_device->HasCubeMaps()) return;
    for (CMeshe* meshe : meshes) {
        if (!meshe->HasFlags(kFlagMirror)) continue;
        mirrorMeshes.push_back(meshe);
        meshe->cubeTexture = m_device->CreateTexture();
        meshe->cubeTexture->CreateRenderTarget(kMirrorSize, nullptr, 1);
    }
}

void CScene::UploadMeshes() {
    // The device's buffers are made and locked here, filled on two threads where there are two processors
    // (writing a big scene's geometry is the bulk of its load), and unlocked here again.
    std::vector<MesheUpload> uploads;
    uploads.reserve(meshes.size());
    for (CMeshe* meshe : meshes) {
        // Here -1 stands for no alpha to write: the mesh has no material, or it is not batchable
        // and MatchMaterials has already put the alpha into its vertices.
        int vertexAlpha = meshe->batchable && meshe->material ? 255 - meshe->material->transparency : -1;
        MesheUpload upload;
        // A mesh whose BeginUpload returns false is left out, so it is neither written nor ended
        // and does not count in m_batchBlocks.
        if (meshe->BeginUpload(vertexAlpha, upload)) uploads.push_back(upload);
    }
    // All the writing has to be finished when this returns, because the loop below ends every
    // upload.
    WriteUploads(uploads);
    for (const MesheUpload& upload : uploads) {
        upload.meshe->EndUpload(upload);
        ++m_batchBlocks;
    }
    for (CMeshe* meshe : meshes) {
        if (!meshe->batchable) {
            meshe->MaterializeGeometry();
            // The faces are flattened into one index list, three entries each: face 2 fills
            // entries 6 to 8.
            meshe->indices.resize(meshe->faces.size() * 3);
            for (size_t i = 0; i < meshe->faces.size(); ++i)
                std::copy(meshe->faces[i].begin(), meshe->faces[i].end(), meshe->indices.begin() + std::ptrdiff_t(i * 3));
        } else {
            // Only the vertex buffer holds the geometry from now on.
            meshe->DropGeometry();
        }
        const std::string& name = meshe->GetName();
        // Either spelling anywhere in the name hides the mesh; other mixes of case, such as BONE,
        // do not.
        if (name.find("Bone") != std::string::npos || name.find("bone") != std::string::npos) meshe->AddFlags(kFlagHide);
    }
    for (CMeshe* meshe : meshes) {
        for (const auto& bone : meshe->bones) {
            // Only bones that carry weights hide the mesh of the same name, and a skinned mesh
            // stays visible even if its name matches a bone.
            if (bone->weights.empty()) continue;
            CMeshe* shown = FindMeshe(bone->GetName());
            if (shown && !shown->HasFlags(kFlagSkinned)) shown->AddFlags(kFlagHide);
        }
    }
}

void CScene::ComputeBox() {
    BoundingBox box;
    // Only static meshes count, so SortStaticAndAnimated must have filed them and set their
    // current positions. Each box is moved by its mesh's position before it extends the scene's.
    for (CMeshe* meshe : staticMeshes) {
        Vector3 position = ToVector3(meshe->currentPosition);
        box.Extend(meshe->boxMax + position);
        box.Extend(meshe->boxMin + position);
    }
    // With no static meshes the scene keeps the box values it had.
    if (box.IsEmpty()) return;
    boxMax = box.max;
    boxMin = box.min;
}
