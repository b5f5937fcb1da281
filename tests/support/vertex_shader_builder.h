// Assembles vs.1.1 token streams for tests, fuzz seeds and benchmarks (the handful of instructions they use).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vsasm {

enum Reg : uint32_t { kTemp = 0, kInput = 1, kConst = 2, kAddr = 3, kRastOut = 4, kAttrOut = 5, kTexOut = 6 };

uint32_t Dst(Reg type, int index, uint32_t mask = 0xF);
// swizzle: four lane selectors 0..3 (x..w).
uint32_t Src(Reg type, int index, std::initializer_list<int> swizzle = {0, 1, 2, 3}, bool negate = false);

class Builder {
public:
    Builder();  // starts with the vs.1.1 version token
    Builder& Op(uint16_t opcode, uint32_t dst, std::initializer_list<uint32_t> sources);
    Builder& Comment(std::initializer_list<uint32_t> words);
    Builder& Raw(uint32_t token);
    std::vector<uint8_t> End();  // appends the end token and returns the bytes
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<uint32_t> m_tokens;
};

// m4x4 oPos, v0, c0; mov oD0, c4; mov oT0, v3.
std::vector<uint8_t> TransformAndColorShader();

}  // namespace vsasm
