# Warnings are on for our own code and kept clean, under g++ and clang alike. TAV_WERROR turns
# them into errors (the test run builds with it under both compilers).
option(TAV_WERROR "Treat warnings in our own code as errors" OFF)
set(TAV_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
if(TAV_WERROR)
  list(APPEND TAV_WARNINGS -Werror)
endif()
function(tav_warnings target)
  target_compile_options(${target} PRIVATE ${TAV_WARNINGS})
endfunction()
