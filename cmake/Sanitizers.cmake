# With TAGLOOM_SANITIZE every target of the tree is built and linked with
# AddressSanitizer and UndefinedBehaviorSanitizer; undefined behaviour aborts.
# TAGLOOM_FUZZ adds libFuzzer's coverage instrumentation to the same.
if(TAGLOOM_SANITIZE OR TAGLOOM_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TAGLOOM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
