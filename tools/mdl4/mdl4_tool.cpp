// kyrel-mdl4: converts a model that assimp reads (glTF 2, FBX, OBJ, 3DS, Collada, ...) into an MDL4 scene.
#include <strings.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "mdl4_chunk_writer.h"
#include "scene_converter.h"

namespace {

const char kUsage[] =
    "usage: kyrel-mdl4 [--quiet] IN OUT.kyrelmdl4\n"
    "Converts a model (glTF 2, FBX, OBJ, 3DS, Collada and the other formats assimp reads) into the\n"
    "MDL4 scene the player loads. Meshes, materials and their texture maps (names kept relative),\n"
    "cameras, lights, dummies, the hierarchy, key tracks sampled at 30 frames per second, bones and\n"
    "weights are kept; node names stay as typed, so name flags such as .NoCull work, and node\n"
    "metadata becomes user properties. Meshes past 65535 vertices are split.\n"
    "  --quiet  no progress or summary lines (errors still go to standard error)\n"
    "  --help   this text\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "kyrel-mdl4: %s\n", message.c_str());
    return 1;
}

bool EndsWithExtension(const std::string& path, const char* extension) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return strcasecmp(path.c_str() + dot + 1, extension) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool quiet = false;
    std::vector<std::string> paths;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--quiet" || argument == "-q") {
            quiet = true;
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "--") {
            std::fputs(kUsage, stderr);
            return Fail("unknown option " + argument);
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() != 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& input = paths[0];
    const std::string& output = paths[1];
    // The player picks its reader by the extension alone.
    if (!EndsWithExtension(output, "kyrelmdl4")) return Fail("the output name must end in .kyrelmdl4: " + output);

    Assimp::Importer importer;
    // Pivot helper nodes would rename the objects whose names carry flags.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                           aiProcess_GenSmoothNormals | aiProcess_FlipUVs |
                           aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure;
    const aiScene* scene = importer.ReadFile(input, flags);
    // A scene of cameras and lights alone comes back marked incomplete (it has no meshes); it still converts.
    if (!scene || !scene->mRootNode) {
        std::string reason = importer.GetErrorString();
        return Fail("cannot convert " + input + ": " + (reason.empty() ? "the importer gave no scene" : reason));
    }

    ConvertOptions options;
    options.inputFolder = std::filesystem::path(input).parent_path().string();
    if (!quiet) options.progress = [](const std::string& line) { std::fprintf(stderr, "kyrel-mdl4: %s\n", line.c_str()); };
    options.warning = [](const std::string& line) { std::fprintf(stderr, "kyrel-mdl4: warning: %s\n", line.c_str()); };

    try {
        CMdl4ChunkWriter writer;
        CSceneConverter converter(*scene, options);
        converter.Write(writer);
        const std::vector<uint8_t>& bytes = writer.Bytes();
        std::string temporary = output + ".part";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) {
                std::remove(temporary.c_str());
                return Fail("cannot write " + output);
            }
        }
        std::error_code error;
        std::filesystem::rename(temporary, output, error);
        if (error) {
            std::remove(temporary.c_str());
            return Fail("cannot write " + output + ": " + error.message());
        }
        if (!quiet) {
            const ConvertSummary& summary = converter.Summary();
            std::printf("%s: %d meshes (%llu vertices, %llu faces), %d materials, %d cameras, %d lights, %d dummies, "
                        "%u frames\n",
                        output.c_str(), summary.meshes, static_cast<unsigned long long>(summary.vertices),
                        static_cast<unsigned long long>(summary.faces), summary.materials, summary.cameras,
                        summary.lights, summary.dummies, summary.frameCount);
        }
    } catch (const std::exception& error) {
        return Fail("cannot convert " + input + ": " + error.what());
    }
    return 0;
}
