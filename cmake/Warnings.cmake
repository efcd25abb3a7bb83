# tagloom_warnings(target): our own code builds with -Wall -Wextra -Werror.
function(tagloom_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TAGLOOM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
