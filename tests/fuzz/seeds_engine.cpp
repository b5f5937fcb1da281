// Seeds for the script fuzz target: a generated show and small scripts around each keyword.
#include <string>

#include "fuzz_seeds.h"
#include "support/script_builder.h"

namespace {

// Turns script texts into byte vectors and registers them as the script target's starting corpus.
std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The third text has a CREATE without its brace, A/=0 and a comment left open. The fourth includes
// self, which the target's file reader answers with the same script again, so it nests until the
// parser's depth limit.
const FuzzSeedRegistrar kScript("fuzz_script", [] {
    return FuzzSeeds{
        Bytes(BuildGeneratedScript(120)),
        Bytes("DEFINE T = 0\nSHOWTIME Yes;\nPART {\n  MUSICSTREAM \"music.mp3\";\n  TIME -1 {\n    CREATE GFXLayer {\n"
              "      NAME back;\n      Texture \"sky.jpg\";\n    }\n  }\n  TIME T+=12.5 {\n    UPDATE back {\n"
              "      MOVE Bottom;\n    }\n    DESC \"the title\";\n  }\n  TIME T+=4 {\n    PARTEND ;\n  }\n}\n"),
        Bytes("DEFINE A = 2\nDEFINE B = A*=3\nPART {\nTIME A/=0 {\nCREATE X {\nV A-B+1;\nCREATE Y\nP (1;2);\n}\n}\n"
              "END;\n}\n}\n/* open"),
        Bytes("INCLUDE self\nPART { // x\nTIME 1 {\nUPDATE a {\nRESTART Yes;\n}\nDELETE a {\nNAME b;\n}\n}\n}\n"),
        Bytes("PART {\nTIME 0 {\nCREATE A {\nX \"a;b\" &\n  c;\n}\n}\n}\nSEARCHPAK_FIRST ;\nLOGSCRIPT Yes;\n"),
    };
});

}  // namespace
