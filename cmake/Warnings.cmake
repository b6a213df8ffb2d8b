# Warnings are on for our own code and kept clean.
set(TAV_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter)
function(tav_warnings target)
  target_compile_options(${target} PRIVATE ${TAV_WARNINGS})
endfunction()
