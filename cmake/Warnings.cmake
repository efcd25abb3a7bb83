# tagloom_warnings(target): our own code builds with -Wall -Wextra, and with
# -Werror where TAGLOOM_WERROR is on (the Makefile's test and fuzz builds and
# CI turn it on; a plain cmake leaves it off, so a newer compiler's new
# warning never breaks someone else's build).
#
# GCC 12 at -O2/-O3 reports -Wrestrict inside std::string's own code for
# ordinary concatenations (a known false positive of that release, fixed in
# GCC 13); for GCC 12 only, that one warning is off.
function(tagloom_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(TAGLOOM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
