// MDL4 scene files written in code, independently of the player's reader.
#include "support/mdl4_builder.h"

#include <cstring>

namespace {

// Assembles scene files as trees of little-endian chunks. The writers of Mdl4Chunk append to its
// payload and return the chunk, so calls chain and their order is the byte layout. Children are
// held apart from the payload, so Add may come before or after the writers. Nothing is serialised
// until Bytes walks the tree, writing a 16-byte header, the children and then the payload for each
// chunk. The functions in mdl4 fix the field order of each chunk kind, and BuildMdl4 puts magic
// and version in front of the root.
void PutU32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

Mdl4Chunk& Mdl4Chunk::U8(uint8_t value) {
    m_payload.push_back(value);
    return *this;
}

Mdl4Chunk& Mdl4Chunk::U16(uint16_t value) {
    m_payload.push_back(static_cast<unsigned char>(value));
    m_payload.push_back(static_cast<unsigned char>(value >> 8));
    return *this;
}

Mdl4Chunk& Mdl4Chunk::U32(uint32_t value) {
    PutU32(m_payload, value);
    return *this;
}

Mdl4Chunk& Mdl4Chunk::Float(float value) {
    uint32_t bits;
    // Copies the bit pattern without breaking the aliasing rules: 1.0f is 0x3F800000 and is
    // written as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof(bits));
    return U32(bits);
}

Mdl4Chunk& Mdl4Chunk::Vec3(const Float3& value) { return Float(value[0]).Float(value[1]).Float(value[2]); }

Mdl4Chunk& Mdl4Chunk::String(const std::string& text) {
    U32(static_cast<uint32_t>(text.size()));
    m_payload.insert(m_payload.end(), text.begin(), text.end());
    return *this;
}

// No length is written, so a caller whose format needs one has to write it first.
Mdl4Chunk& Mdl4Chunk::Raw(const std::vector<unsigned char>& bytes) {
    m_payload.insert(m_payload.end(), bytes.begin(), bytes.end());
    return *this;
}

// The child is taken by value: changes made to the caller's own chunk afterwards don't reach the
// tree.
Mdl4Chunk& Mdl4Chunk::Add(Mdl4Chunk child) {
    m_children.push_back(std::move(child));
    return *this;
}

// Only the header field changes, not the bytes that follow it. The optional tells a forced 0 from
// no override.
Mdl4Chunk& Mdl4Chunk::WithTotalSize(uint32_t size) {
    m_totalSize = size;
    return *this;
}

// PayloadSize() still gives the real length after this.
Mdl4Chunk& Mdl4Chunk::WithPayloadSize(uint32_t size) {
    m_payloadSize = size;
    return *this;
}

// The children themselves are still written: a count of 3 on a chunk with one child gives one
// child.
Mdl4Chunk& Mdl4Chunk::WithChildCount(uint32_t count) {
    m_childCount = count;
    return *this;
}

std::vector<unsigned char> Mdl4Chunk::Bytes() const {
    std::vector<unsigned char> children;
    // Children are serialised first because the total size needs their length. The parent counts
    // their real bytes, so a size forced on a child doesn't spread upwards.
    for (const Mdl4Chunk& child : m_children) {
        std::vector<unsigned char> bytes = child.Bytes();
        children.insert(children.end(), bytes.begin(), bytes.end());
    }
    std::vector<unsigned char> out;
    PutU32(out, m_id);
    // The total includes the header itself. Root(100) has 4 payload bytes and a total of 20;
    // adding UserProperties("a=1"), a chunk of 16 + 4 + 3 = 23 bytes, makes it 43.
    PutU32(out, m_totalSize.value_or(static_cast<uint32_t>(16 + children.size() + m_payload.size())));
    PutU32(out, m_payloadSize.value_or(static_cast<uint32_t>(m_payload.size())));
    PutU32(out, m_childCount.value_or(static_cast<uint32_t>(m_children.size())));
    out.insert(out.end(), children.begin(), children.end());
    out.insert(out.end(), m_payload.begin(), m_payload.end());
    return out;
}

// The magic goes out without length or terminator, so one that isn't four characters long shifts
// everything after it.
std::vector<unsigned char> BuildMdl4(const Mdl4Chunk& root, uint32_t version, const std::string& magic) {
    std::vector<unsigned char> out(magic.begin(), magic.end());
    PutU32(out, version);
    std::vector<unsigned char> chunk = root.Bytes();
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

namespace mdl4 {

Mdl4Chunk Root(uint32_t frames) { return Mdl4Chunk(mdl4id::kRoot).U32(frames); }

Mdl4Chunk Meshe(const std::string& name, const std::string& parent, const std::string& material, Float3 pivot,
                Float3 cornerA, Float3 cornerB) {
    return Mdl4Chunk(mdl4id::kMeshe).String(name).String(parent).String(material).Vec3(pivot).Vec3(cornerA).Vec3(cornerB);
}

// The count is of vectors, not floats: eight corners take 4 + 8 * 12 = 100 bytes.
Mdl4Chunk Positions(const std::vector<Float3>& positions) {
    Mdl4Chunk chunk(mdl4id::kPositions);
    chunk.U32(static_cast<uint32_t>(positions.size()));
    for (const Float3& p : positions) chunk.Vec3(p);
    return chunk;
}

Mdl4Chunk Normals(const std::vector<Float3>& normals) {
    Mdl4Chunk chunk(mdl4id::kNormals);
    chunk.U32(static_cast<uint32_t>(normals.size()));
    for (const Float3& n : normals) chunk.Vec3(n);
    return chunk;
}

Mdl4Chunk TextureCoordinates(const std::vector<std::array<float, 2>>& uvs) {
    Mdl4Chunk chunk(mdl4id::kTextureCoordinates);
    chunk.U32(static_cast<uint32_t>(uvs.size()));
    for (const auto& uv : uvs) chunk.Float(uv[0]).Float(uv[1]);
    return chunk;
}

// Counts triangles, each three 16-bit indices: 12 faces take 4 + 12 * 6 = 76 bytes. An index can't
// exceed 65535.
Mdl4Chunk Faces(const std::vector<std::array<uint16_t, 3>>& faces) {
    Mdl4Chunk chunk(mdl4id::kFaces);
    chunk.U32(static_cast<uint32_t>(faces.size()));
    for (const auto& face : faces) chunk.U16(face[0]).U16(face[1]).U16(face[2]);
    return chunk;
}

Mdl4Chunk Colors(const std::vector<uint32_t>& colors) {
    Mdl4Chunk chunk(mdl4id::kColors);
    chunk.U32(static_cast<uint32_t>(colors.size()));
    for (uint32_t color : colors) chunk.U32(color);
    return chunk;
}

Mdl4Chunk Camera(const std::string& name, const std::string& parent, Float3 position, float fov, float roll,
                 const std::string& targetParent, Float3 target) {
    return Mdl4Chunk(mdl4id::kCamera).String(name).String(parent).Vec3(position).Float(fov).Float(roll)
        .String(targetParent).Vec3(target);
}

// The spot flag takes four bytes here, while the flags of Material take one. Both cone values are
// written even when spot is false.
Mdl4Chunk Light(const std::string& name, const std::string& parent, bool spot, Float3 position, Float3 target,
                float inner, float outer, Float3 color, float strength) {
    return Mdl4Chunk(mdl4id::kLight).String(name).String(parent).U32(spot ? 1 : 0).Vec3(position).Vec3(target)
        .Float(inner).Float(outer).Vec3(color).Float(strength);
}

// The byte order isn't the parameter order: transparency follows the specular power, and the maps
// come last. "Stone" with the map diffuse = stone.png takes 60 + 11 + 13 = 84 payload bytes.
Mdl4Chunk Material(const std::string& name, const std::vector<std::pair<std::string, std::string>>& maps,
                   uint8_t transparency, Float3 diffuse, Float3 emissive, Float3 specular, bool wireframe, bool flat,
                   float specularLevel, float specularPower) {
    Mdl4Chunk chunk(mdl4id::kMaterial);
    chunk.String(name).Vec3(diffuse).Vec3(emissive).Vec3(specular).U8(wireframe ? 1 : 0).U8(flat ? 1 : 0)
        .Float(specularLevel).Float(specularPower).U8(transparency).U32(static_cast<uint32_t>(maps.size()));
    for (const auto& [key, file] : maps) chunk.String(key).String(file);
    return chunk;
}

Mdl4Chunk Dummy(const std::string& name, const std::string& parent, Float3 position) {
    return Mdl4Chunk(mdl4id::kDummy).String(name).String(parent).Vec3(position);
}

Mdl4Chunk UserProperties(const std::string& text) { return Mdl4Chunk(mdl4id::kUserProperties).String(text); }

Mdl4Chunk TrackSet(const std::string& name) { return Mdl4Chunk(mdl4id::kTrackSet).String(name); }

// The number of values per key isn't written, so each key must hold just as many as the chunk kind
// takes. Three keys of three values take 4 + 3 * 16 = 52 bytes.
Mdl4Chunk Keys(uint32_t id, const std::vector<Mdl4Key>& keys) {
    Mdl4Chunk chunk(id);
    chunk.U32(static_cast<uint32_t>(keys.size()));
    for (const Mdl4Key& key : keys) {
        chunk.U32(key.frame);
        for (float value : key.values) chunk.Float(value);
    }
    return chunk;
}

Mdl4Chunk Bone(const std::string& name, const std::string& parent, const std::array<float, 16>& matrix) {
    Mdl4Chunk chunk(mdl4id::kBone);
    chunk.String(name).String(parent);
    for (float value : matrix) chunk.Float(value);
    return chunk;
}

Mdl4Chunk SkinWeights(const std::vector<Mdl4Weights>& groups) {
    Mdl4Chunk chunk(mdl4id::kSkinWeights);
    chunk.U32(static_cast<uint32_t>(groups.size()));
    for (const Mdl4Weights& group : groups) {
        chunk.String(group.bone).U32(static_cast<uint32_t>(group.pairs.size()));
        // These bytes aren't part of the pair count, so the pairs start 4 + 128 = 132 bytes after
        // the start of that count.
        chunk.Raw(std::vector<unsigned char>(128, 0));
        for (const auto& [vertex, weight] : group.pairs) chunk.U32(vertex).Float(weight);
    }
    return chunk;
}

// The bits of the index choose the signs, bit 0 for x, bit 1 for y and bit 2 for z: corner 5 is
// {half, -half, half}. CubeFaces relies on this numbering.
std::vector<Float3> CubePositions(float half) {
    std::vector<Float3> positions;
    for (int i = 0; i < 8; ++i) positions.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    return positions;
}

// Two triangles a side, in the order -z, +z, -y, +y, -x, +x. The winding is uniform: the cross
// product of the edges from the first corner to the second and third points outwards, as 0, 2, 1
// gives -z.
std::vector<std::array<uint16_t, 3>> CubeFaces() {
    return {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
}

// The pivot moves the two box corners but not the positions: with x = 5 the box spans 4 to 6 while
// the vertices stay at -1 to 1.
Mdl4Chunk CubeMeshe(const std::string& name, Float3 pivot, const std::string& material) {
    return Meshe(name, "", material, pivot, {pivot[0] - 1, pivot[1] - 1, pivot[2] - 1}, {pivot[0] + 1, pivot[1] + 1, pivot[2] + 1})
        .Add(Positions(CubePositions()))
        .Add(Faces(CubeFaces()));
}

std::vector<unsigned char> BuildLargeScene(int meshes, int vertices) {
    Mdl4Chunk root = Root(100);
    root.Add(Material("Stone", {{"diffuse", "stone.png"}}));
    for (int m = 0; m < meshes; ++m) {
        std::string name = "Rock" + std::to_string(m);
        std::vector<Float3> positions, normals;
        std::vector<std::array<float, 2>> uvs;
        std::vector<std::array<uint16_t, 3>> faces;
        for (int v = 0; v < vertices; ++v) {
            float t = static_cast<float>(v);
            positions.push_back({t, t * 0.5f, -t});
            normals.push_back({0, 1, 0});
            uvs.push_back({t / vertices, 1 - t / vertices});
        }
        // A strip of overlapping triples: n vertices give n - 2 faces, and fewer than 3 give none.
        // The 16-bit indices hold for up to 65536 vertices.
        for (int v = 0; v + 2 < vertices; ++v)
            faces.push_back({static_cast<uint16_t>(v), static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
        root.Add(Meshe(name, "", "Stone", {float(m), 0, 0})
                     .Add(Positions(positions))
                     .Add(Normals(normals))
                     .Add(TextureCoordinates(uvs))
                     .Add(Faces(faces)));
        // The track set carries the name of its mesh, and its last key falls on frame 100, the
        // count given to Root.
        root.Add(TrackSet(name).Add(Keys(mdl4id::kPositionKeys, {{0, {0, 0, 0}}, {50, {1, 2, 3}}, {100, {0, 0, 0}}})));
    }
    return BuildMdl4(root);
}

}  // namespace mdl4
