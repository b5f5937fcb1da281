// vs.1.x assembly: mnemonics, registers, masks, swizzles, negation and relative constants, to tokens.
#include "vs_assembler.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace {

// Turns shader text into 32-bit tokens, one line at a time. AssembleVertexShader strips comments
// and blanks, takes the version line first, then hands each later line to AssembleInstruction,
// which looks up the mnemonic, checks the operand count and appends an opcode token followed by
// one token per operand. Destination and SourceOperand build those operand tokens, both on top of
// ParseRegister. Helpers refuse bad input by throwing LineError, which AssembleVertexShader
// catches and reports with the line number. Tokens collect in a local vector, so the caller's
// bytes stay untouched on failure.
struct Mnemonic {
    const char* name;
    uint16_t opcode;
    int sources;
    int matrixRows;  // rows of the matrix source (0: none)
};

// The source count leaves out the destination, so mad with 3 sources is written with 4 operands;
// -1 means no operands at all, not even a destination. Names must be lower case, because they are
// compared with a lowered mnemonic.
constexpr Mnemonic kMnemonics[] = {
    {"nop", 0, -1, 0}, {"mov", 1, 1, 0},  {"add", 2, 2, 0},   {"sub", 3, 2, 0},   {"mad", 4, 3, 0},
    {"mul", 5, 2, 0},  {"rcp", 6, 1, 0},  {"rsq", 7, 1, 0},   {"dp3", 8, 2, 0},   {"dp4", 9, 2, 0},
    {"min", 10, 2, 0}, {"max", 11, 2, 0}, {"slt", 12, 2, 0},  {"sge", 13, 2, 0},  {"exp", 14, 1, 0},
    {"log", 15, 1, 0}, {"lit", 16, 1, 0}, {"dst", 17, 2, 0},  {"frc", 19, 1, 0},  {"m4x4", 20, 2, 4},
    {"m4x3", 21, 2, 3}, {"m3x4", 22, 2, 4}, {"m3x3", 23, 2, 3}, {"m3x2", 24, 2, 2}, {"expp", 78, 1, 0},
    {"logp", 79, 1, 0},
};

// These values are shifted to bit 28 of every operand token, so renumbering them changes the
// output.
enum RegisterType : uint32_t { kTemp = 0, kInput = 1, kConstant = 2, kAddress = 3, kRasterOut = 4, kAttributeOut = 5, kTextureOut = 6 };

constexpr uint32_t kEndToken = 0x0000FFFF;
// Counts, not last indexes: c95 is accepted and c96 refused.
constexpr int kTemps = 12, kInputs = 16, kConstants = 96, kTextureOuts = 8;

// Not derived from std::exception, so only a handler naming this type, or a catch-all, stops it.
class LineError {
public:
    explicit LineError(std::string message) : m_message(std::move(message)) {}
    const std::string& Message() const { return m_message; }

private:
    std::string m_message;
};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    // '\r' counts as blank because getline leaves it at the end of lines from CRLF files.
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// A whole decimal number, or an error naming what it was read for.
int Number(const std::string& text, const std::string& what) {
    // The four-character cap keeps std::stoi from overflowing; since only digits pass, signs are
    // refused and the result lies in 0 to 9999.
    if (text.empty() || text.size() > 4) throw LineError("bad " + what + " number in '" + text + "'");
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) throw LineError("bad " + what + " number in '" + text + "'");
    return std::stoi(text);
}

// Expects lower case, which SplitSuffix provides; -1 lets each caller word its own error.
int Lane(char c) {
    switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
    }
}

struct Register {
    RegisterType type = kTemp;
    int index = 0;
    bool relative = false;
};

// r0, v3, c12, c[a0.x + 4], a0, oPos, oFog, oPts, oD0, oT1 (names are case-insensitive).
Register ParseRegister(const std::string& written) {
    std::string name = Lower(written);
    Register reg;
    if (name == "a0") {
        reg.type = kAddress;
        return reg;
    }
    if (name == "opos" || name == "ofog" || name == "opts") {
        reg.type = kRasterOut;
        reg.index = name == "opos" ? 0 : name == "ofog" ? 1 : 2;
        return reg;
    }
    // Fills the enclosing reg through the reference capture and returns a copy of it, after
    // checking the index against an exclusive limit.
    auto limited = [&](RegisterType type, const std::string& digits, int limit, const char* what) {
        reg.type = type;
        reg.index = Number(digits, what);
        if (reg.index >= limit) throw LineError("register " + written + " is past the last " + what + " register");
        return reg;
    };
    if (name.rfind("od", 0) == 0) return limited(kAttributeOut, name.substr(2), 2, "colour output");
    if (name.rfind("ot", 0) == 0) return limited(kTextureOut, name.substr(2), kTextureOuts, "texture output");
    // Has to come before the plain 'c' case below, which would pass "[4]" to Number and fail.
    if (name.size() >= 2 && name[0] == 'c' && name[1] == '[') {
        if (name.back() != ']') throw LineError("missing ']' in " + written);
        std::string inside;
        // Drops "c[" and "]" (three characters) and inner blanks: "c[a0.x + 4]" becomes "a0.x+4".
        for (char c : name.substr(2, name.size() - 3))
            if (c != ' ' && c != '\t') inside += c;
        reg.type = kConstant;
        size_t at = inside.find("a0.x");
        if (at == std::string::npos) {
            reg.index = Number(inside, "constant");
        } else {
            reg.relative = true;
            // Cutting out "a0.x" leaves "+4" or "4+", so the offset may stand on either side; with
            // nothing left it is 0.
            std::string rest = inside.substr(0, at) + inside.substr(at + 4);
            if (!rest.empty() && rest.front() == '+') rest.erase(0, 1);
            if (!rest.empty() && rest.back() == '+') rest.pop_back();
            reg.index = rest.empty() ? 0 : Number(rest, "constant offset");
        }
        // For a relative register this bounds only the written offset, as the value of a0 is not
        // known here.
        if (reg.index >= kConstants) throw LineError("register " + written + " is past the last constant register");
        return reg;
    }
    if (name.size() >= 2 && name[0] == 'r') return limited(kTemp, name.substr(1), kTemps, "temporary");
    if (name.size() >= 2 && name[0] == 'v') return limited(kInput, name.substr(1), kInputs, "input");
    if (name.size() >= 2 && name[0] == 'c') return limited(kConstant, name.substr(1), kConstants, "constant");
    throw LineError("unknown register '" + written + "'");
}

// Splits "reg.suffix" at the last dot outside brackets.
void SplitSuffix(const std::string& operand, std::string* reg, std::string* suffix) {
    // Comparing with the bracket keeps the dot of a0.x from being taken as a suffix: "c[a0.x]"
    // stays whole, while "c[a0.x + 4].xy" splits before "xy".
    size_t close = operand.rfind(']');
    size_t dot = operand.rfind('.');
    if (dot != std::string::npos && (close == std::string::npos || dot > close)) {
        *reg = Trim(operand.substr(0, dot));
        *suffix = Lower(Trim(operand.substr(dot + 1)));
    } else {
        *reg = Trim(operand);
        suffix->clear();
    }
}

uint32_t Destination(const std::string& operand) {
    std::string regText, mask;
    SplitSuffix(operand, &regText, &mask);
    if (!regText.empty() && regText[0] == '-') throw LineError("a destination cannot be negated");
    Register reg = ParseRegister(regText);
    if (reg.relative) throw LineError("a destination cannot be addressed relatively");
    if (reg.type == kInput || reg.type == kConstant) throw LineError("register " + regText + " cannot be written");
    // Without a mask all four lanes are written.
    uint32_t bits = 0xF;
    if (!mask.empty()) {
        bits = 0;
        int last = -1;
        for (char c : mask) {
            int lane = Lane(c);
            // Lanes must strictly rise, which refuses both repeats and wrong order: ".xz" gives
            // bits 1 and 4, so 5, but ".zx" fails.
            if (lane < 0 || lane <= last) throw LineError("bad write mask '." + mask + "' (lanes of xyzw, in order)");
            bits |= 1u << lane;
            last = lane;
        }
    }
    // Bit 31 marks an operand, the type starts at bit 28, the mask at bit 16 and the index at bit
    // 0: r1.xz becomes 0x80050001.
    return 0x80000000u | (static_cast<uint32_t>(reg.type) << 28) | (bits << 16) | static_cast<uint32_t>(reg.index);
}

struct Source {
    uint32_t token;
    Register reg;
};

Source SourceOperand(const std::string& operand) {
    std::string text = Trim(operand);
    bool negate = false;
    // The minus has to go before the suffix split, since ParseRegister knows no signs.
    if (!text.empty() && text[0] == '-') {
        negate = true;
        text = Trim(text.substr(1));
    }
    std::string regText, swizzle;
    SplitSuffix(text, &regText, &swizzle);
    Register reg = ParseRegister(regText);
    if (reg.type == kRasterOut || reg.type == kAttributeOut || reg.type == kTextureOut)
        throw LineError("output register " + regText + " cannot be read");
    int lanes[4] = {0, 1, 2, 3};
    if (!swizzle.empty()) {
        if (swizzle.size() > 4) throw LineError("bad swizzle '." + swizzle + "'");
        for (size_t i = 0; i < 4; ++i) {
            // A short swizzle repeats its last letter: ".x" reads xxxx and ".xy" reads xyyy.
            int lane = Lane(swizzle[std::min(i, swizzle.size() - 1)]);
            if (lane < 0) throw LineError("bad swizzle '." + swizzle + "'");
            lanes[i] = lane;
        }
    }
    uint32_t token = 0x80000000u | (static_cast<uint32_t>(reg.type) << 28) | static_cast<uint32_t>(reg.index);
    // Two bits per lane from bit 16, x first. The default xyzw packs to 0xE4, so c4 becomes
    // 0xA0E40004 and -c4 becomes 0xA1E40004.
    for (int i = 0; i < 4; ++i) token |= static_cast<uint32_t>(lanes[i]) << (16 + 2 * i);
    if (negate) token |= 1u << 24;
    if (reg.relative) token |= 1u << 13;
    // The register travels with the token so that AssembleInstruction can check matrix operands
    // without decoding it.
    return {token, reg};
}

std::vector<std::string> SplitOperands(const std::string& text) {
    std::vector<std::string> operands;
    std::string current;
    int depth = 0;
    for (char c : text) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            operands.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // A trailing comma yields an empty last operand, which the caller refuses, while blank text
    // yields no operands, as nop needs.
    if (!Trim(current).empty() || !operands.empty()) operands.push_back(Trim(current));
    return operands;
}

std::string StripComment(const std::string& line) {
    // npos is the largest size_t, so min picks the earlier marker, or npos when neither occurs.
    size_t cut = std::min(line.find(';'), line.find("//"));
    return cut == std::string::npos ? line : line.substr(0, cut);
}

void AssembleInstruction(const std::string& code, std::vector<uint32_t>* tokens) {
    size_t space = code.find_first_of(" \t");
    std::string mnemonic = Lower(code.substr(0, space));
    std::string rest = space == std::string::npos ? "" : Trim(code.substr(space));
    if (mnemonic == "def" || mnemonic.rfind("dcl", 0) == 0)
        throw LineError("'" + mnemonic + "' is not taken by the shader loader: constants are set by the program and inputs follow the vertex layout");
    const Mnemonic* found = nullptr;
    for (const Mnemonic& entry : kMnemonics)
        if (mnemonic == entry.name) found = &entry;
    if (!found) throw LineError("unknown instruction '" + mnemonic + "'");
    std::vector<std::string> operands = SplitOperands(rest);
    // One more than the sources, for the destination.
    int wanted = found->sources < 0 ? 0 : found->sources + 1;
    if (static_cast<int>(operands.size()) != wanted)
        throw LineError(std::string(found->name) + " takes " + std::to_string(wanted) + " operands, not " + std::to_string(operands.size()));
    for (const std::string& operand : operands)
        if (operand.empty()) throw LineError("empty operand");
    // Pushed before the operands are parsed, so a later throw leaves a partial instruction in
    // tokens; the caller then gives up the whole vector.
    tokens->push_back(found->opcode);
    if (found->sources < 0) return;
    tokens->push_back(Destination(operands[0]));
    for (size_t i = 1; i < operands.size(); ++i) {
        Source source = SourceOperand(operands[i]);
        if (source.reg.relative && found->matrixRows && i == 2)
            throw LineError("a matrix operand cannot be addressed relatively");
        if (found->matrixRows && i == 2) {
            // The second source names the first matrix row and the others follow in consecutive
            // registers: m4x4 accepts c92 (92 + 4 = 96) but not c93. The limit of 1 refuses any
            // other register type, as every matrix has at least two rows.
            int limit = source.reg.type == kConstant ? kConstants : source.reg.type == kTemp ? kTemps
                        : source.reg.type == kInput ? kInputs : 1;
            if (source.reg.index + found->matrixRows > limit)
                throw LineError("the matrix rows from " + operands[i] + " run past the last register");
        }
        tokens->push_back(source.token);
    }
}

}  // namespace

bool AssembleVertexShader(const std::string& source, std::vector<uint8_t>* bytes, VsAssemblyError* error) {
    std::vector<uint32_t> tokens;
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    bool haveVersion = false;
    while (std::getline(lines, line)) {
        // Counts blank and comment lines too, so reported numbers match the source text.
        ++number;
        std::string code = Trim(StripComment(line));
        if (code.empty()) continue;
        try {
            if (!haveVersion) {
                std::string version = Lower(code);
                if (version != "vs.1.0" && version != "vs.1.1") throw LineError("the first line must be vs.1.0 or vs.1.1");
                // The last digit becomes the low byte: vs.1.1 gives 0xFFFE0101.
                tokens.push_back(0xFFFE0100u | static_cast<uint32_t>(version.back() - '0'));
                haveVersion = true;
                continue;
            }
            AssembleInstruction(code, &tokens);
        } catch (const LineError& failure) {
            if (error) *error = {number, Trim(line), failure.Message()};
            return false;
        }
    }
    // Reached when the source holds nothing but blanks and comments; number is then the last line
    // read, or 0 for empty text.
    if (!haveVersion) {
        if (error) *error = {number, "", "no vs.1.0 or vs.1.1 line"};
        return false;
    }
    tokens.push_back(kEndToken);
    bytes->resize(tokens.size() * 4);
    // Copies the tokens in the host's byte order, four bytes each.
    std::memcpy(bytes->data(), tokens.data(), bytes->size());
    return true;
}
