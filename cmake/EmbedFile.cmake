# Writes a C++ source that carries INPUT's bytes (by .incbin) and registers them as NAME.
# The content hash in the text keeps compiler caches from serving stale bytes.
file(SHA256 "${INPUT}" hash)
set(sym "kyrel_embed_${IDENT}")
file(WRITE "${OUTPUT}.tmp" "// Generated: embedded resource ${NAME}, content sha256 ${hash}
#include \"resources/embedded_resources.h\"
extern \"C\" const unsigned char ${sym}[];
extern \"C\" const unsigned char ${sym}_end[];
__asm__(\".pushsection .rodata.${sym},\\\"a\\\"\\n\"
        \".global ${sym}\\n.balign 16\\n${sym}:\\n\"
        \".incbin \\\"${INPUT}\\\"\\n\"
        \".global ${sym}_end\\n${sym}_end:\\n.byte 0\\n\"
        \".popsection\\n\");
static const EmbeddedResourceRegistrar kRegistrar_${IDENT}(\"${NAME}\", ${sym}, static_cast<size_t>(${sym}_end - ${sym}));
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
