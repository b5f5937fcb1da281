# kyrel_embed(TARGET NAME FILE): embeds FILE into TARGET's executable under NAME.
# The embedded files are found at run time through the resource registry
# (resources/embedded_resources.h), enumerated by name.
function(kyrel_embed target name file)
  string(MAKE_C_IDENTIFIER "${name}" ident)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${target}_${ident}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DNAME=${name} -DIDENT=${ident}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
