// vs.1.1 token assembly for tests.
#include "support/vertex_shader_builder.h"

#include <cstring>

namespace vsasm {

// Bit 31 marks a parameter token and bits 28 to 30 hold the type, which must be 0 to 7. Type 1,
// index 3 and mask 0xF give 0x900F0003.
uint32_t Dst(Reg type, int index, uint32_t mask) {
    return 0x80000000u | (static_cast<uint32_t>(type) << 28) | ((mask & 0xF) << 16) | (static_cast<uint32_t>(index) & 0x7FF);
}

uint32_t Src(Reg type, int index, std::initializer_list<int> swizzle, bool negate) {
    uint32_t token = 0x80000000u | (static_cast<uint32_t>(type) << 28) | (static_cast<uint32_t>(index) & 0x7FF);
    int lane = 0;
    // Two bits per lane from bit 16: 0, 1, 2, 3 gives 0x00E40000. Lanes left out read component 0;
    // a fifth entry would run into the negate bit.
    for (int component : swizzle) token |= (static_cast<uint32_t>(component) & 3) << (16 + 2 * lane++);
    if (negate) token |= 1u << 24;
    return token;
}

// The version token for vs.1.1 must come first in the stream.
Builder::Builder() { m_tokens.push_back(0xFFFE0101u); }

// The operand count is neither stored nor checked, so the sources must match what the opcode
// takes.
Builder& Builder::Op(uint16_t opcode, uint32_t dst, std::initializer_list<uint32_t> sources) {
    m_tokens.push_back(opcode);
    m_tokens.push_back(dst);
    for (uint32_t source : sources) m_tokens.push_back(source);
    return *this;
}

Builder& Builder::Comment(std::initializer_list<uint32_t> words) {
    // The word count sits above the comment opcode, so a reader can skip the words: two give
    // 0x0002FFFE.
    m_tokens.push_back(0xFFFEu | (static_cast<uint32_t>(words.size()) << 16));
    for (uint32_t word : words) m_tokens.push_back(word);
    return *this;
}

Builder& Builder::Raw(uint32_t token) {
    m_tokens.push_back(token);
    return *this;
}

std::vector<uint8_t> Builder::Bytes() const {
    std::vector<uint8_t> bytes(m_tokens.size() * 4);
    std::memcpy(bytes.data(), m_tokens.data(), bytes.size());
    return bytes;
}

// Appends the end token on each call, so call it once and last; Bytes gives the stream as it
// stands.
std::vector<uint8_t> Builder::End() {
    m_tokens.push_back(0x0000FFFFu);
    return Bytes();
}

std::vector<uint8_t> TransformAndColorShader() {
    return Builder()
        .Op(20, Dst(kRastOut, 0), {Src(kInput, 0), Src(kConst, 0)})  // m4x4 oPos, v0, c0
        .Op(1, Dst(kAttrOut, 0), {Src(kConst, 4)})                   // mov oD0, c4
        .Op(1, Dst(kTexOut, 0), {Src(kInput, 3)})                    // mov oT0, v3
        .End();
}

}  // namespace vsasm
