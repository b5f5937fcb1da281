// Runs kyrel-mdl4 from the tests on small models they write in a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "chunk_walker.h"
#include "support/command_run.h"

// Arguments are test-made paths in a temporary folder, never outside input.
inline ToolRun Convert(const std::string& arguments) { return RunTool("kyrel-mdl4 " + arguments); }

// Turns three bytes into four characters, with = for each byte the last group lacks: "M" gives
// "TQ==", and the 68-byte arm buffer ends in a single =.
inline std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t index = 0; index < bytes.size(); index += 3) {
        // Going through uint8_t keeps bytes from 0x80 up from being sign-extended where char is
        // signed, which would flood the upper bits of the group.
        uint32_t group = uint32_t(uint8_t(bytes[index])) << 16;
        if (index + 1 < bytes.size()) group |= uint32_t(uint8_t(bytes[index + 1])) << 8;
        if (index + 2 < bytes.size()) group |= uint8_t(bytes[index + 2]);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += index + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += index + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

// Copies the floats as the host stores them, which matches glTF's little-endian buffers on a
// little-endian machine.
inline std::string Floats(std::initializer_list<float> values) {
    std::string bytes;
    for (float value : values) bytes.append(reinterpret_cast<const char*>(&value), sizeof(value));
    return bytes;
}

// A 2 x 1 quad named Box.NoCull with the half-transparent material Wood and its texture in a sub-folder.
inline const char kWoodBoxMtl[] = "newmtl Wood\nKd 0.5 0.25 1\nKs 0.1 0.2 0.3\nNs 12\nd 0.5\nmap_Kd textures/wood.png\n";
// Holds neither normals nor vertex colours, though the mesh test expects four of each in the
// output.
inline const char kWoodBoxObj[] =
    "mtllib box.mtl\no Box.NoCull\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl Wood\nf 1/1 2/2 3/3 4/4\n";

// Arm.NoCull moves from x = 0 to x = 3 over one second, below the dummy Base; Ground stands still.
// Both show the same triangle.
inline std::string ArmAnimationGltf() {
    // 36 bytes of positions, 8 of key times and 24 of translations. The bufferViews below repeat
    // these sizes and the offsets 0, 36 and 44, so they must change together.
    std::string buffer = Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}) + Floats({0, 1}) + Floats({0, 0, 0, 3, 0, 0});
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0, 2]}],
 "nodes": [{"name": "Base", "children": [1], "extras": {"Speed": 2.5, "Kind": "pivot"}},
           {"name": "Arm.NoCull", "mesh": 0},
           {"name": "Ground", "mesh": 0, "translation": [0, 0, 4]}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
 "buffers": [{"byteLength": 68, "uri": "data:application/octet-stream;base64,)" + Base64(buffer) + R"("}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 8},
                 {"buffer": 0, "byteOffset": 44, "byteLength": 24}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
               {"bufferView": 1, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
               {"bufferView": 2, "componentType": 5126, "count": 2, "type": "VEC3"}],
 "animations": [{"channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}],
                 "samplers": [{"input": 1, "output": 2, "interpolation": "LINEAR"}]}]})";
}

// Gives each test a folder of its own, in which Path resolves the names the tests use.
// ConvertAndWalk keeps its latest run, so that a test can check the messages after the chunks.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/kyrel-mdl4-XXXXXX";
        m_folder = mkdtemp(pattern);
    }
    // GoogleTest calls this after a failed assertion in the test body too, so the folder goes
    // either way.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    void Write(const std::string& name, const std::string& content) {
        // Lets a name hold folders, as textures/Stone.PNG does.
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the converter opens it.
        std::ofstream(Path(name), std::ios::binary) << content;
    }

    // Converts name into out.kyrelmdl4 and walks the result; the run is kept for its messages.
    bool ConvertAndWalk(const std::string& name, WalkedChunk& root, const std::string& options = "") {
        m_run = Convert(options + " " + Path(name) + " " + Path("out.kyrelmdl4"));
        EXPECT_EQ(m_run.status, 0) << m_run.out;
        // If there is no output file this reads no bytes. After a failed run the status check
        // below stops WalkMdl4 from reporting a second failure.
        std::ifstream in(Path("out.kyrelmdl4"), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return m_run.status == 0 && WalkMdl4(bytes, root);
    }

    std::string m_folder;
    ToolRun m_run;
};
