// Fuzzes the MDL4 reader and the steps after it: the file is served as an embedded file and loaded
// into a scene on the recording device; refusals are expected, reads outside the bytes are not.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "render/recording_device.h"
#include "resources/embedded_resources.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CRecordingDevice* device = [] {
        auto* opened = new CRecordingDevice;
        opened->Open(nullptr, false, 64, 64, 32);
        opened->SetRecordCalls(false);
        return opened;
    }();
    RegisterEmbeddedResource("fuzz.kyrelmdl4", data, size);
    try {
        CScene scene(device);
        scene.Load("fuzz.kyrelmdl4");
    } catch (const std::exception&) {
    }
    RemoveEmbeddedResource("fuzz.kyrelmdl4");
    return 0;
}
