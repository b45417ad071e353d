# The checked configuration (-DRUZ_CHECKED=ON): every program of the build,
# tests included, stops at the first undefined behaviour (signed overflow, a
# shift past the width, a misaligned or null access, an unreachable point), at
# an out-of-range access that the standard library can see, and at a smashed
# stack frame. The traps need no runtime library: a fault is an illegal
# instruction, which ends the test that hit it as failed. What ships is always
# built without this.
option(RUZ_CHECKED "Build with undefined-behaviour traps, library assertions and the stack protector" OFF)
if(RUZ_CHECKED)
  add_compile_options(-fsanitize=undefined -fsanitize-undefined-trap-on-error -fstack-protector-strong)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  # The stack protector's check routines come from libssp, linked statically.
  add_link_options(-fstack-protector-strong)
endif()
