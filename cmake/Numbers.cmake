# Float evaluation rules shared by every target: SSE arithmetic in single precision,
# no contraction into fused multiply-adds, no fast-math reassociation.
set(TAV_NUMBER_FLAGS -ffp-contract=off -fno-fast-math -fno-unsafe-math-optimizations)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "i[3-6]86|x86$" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND TAV_NUMBER_FLAGS -msse2 -mfpmath=sse)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  list(APPEND TAV_NUMBER_FLAGS -msse2 -mfpmath=sse)
endif()
