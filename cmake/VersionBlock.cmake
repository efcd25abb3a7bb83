# tagloom_embed_version_block(target): lays resources/version.txt out as a version
# block and adds it to the target's executable as the ELF section .tagloom_version.
# The block is a link dependency, so new version data relinks the target and the
# section is added again.
function(tagloom_embed_version_block target)
  set(data ${PROJECT_SOURCE_DIR}/resources/version.txt)
  set(block ${CMAKE_BINARY_DIR}/version/tagloom_version.bin)
  if(NOT TARGET tagloom_version_block)
    add_custom_command(
      OUTPUT ${block}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/version
      COMMAND tagloom_mkversion ${data} ${block}
      DEPENDS tagloom_mkversion ${data}
      COMMENT "Laying out the version block"
      VERBATIM)
    add_custom_target(tagloom_version_block DEPENDS ${block})
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy is needed to embed the version block")
  endif()
  add_dependencies(${target} tagloom_version_block)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${block})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY}
            --add-section .tagloom_version=${block}
            --set-section-flags .tagloom_version=readonly
            $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# tagloom_program_version(target): TAGLOOM_VERSION, the version of the version
# block's data, for the program's --version.
function(tagloom_program_version target)
  target_compile_definitions(${target} PRIVATE TAGLOOM_VERSION="${PROJECT_VERSION}")
endfunction()
