# Include probes: one source file of a single #include, compiled with what
# one layer sees. A forbidden header must fail to compile; an allowed one,
# the control, must compile.
#
# The cases are in include_cases.cmake; tests/layers/layers.cmake runs them.
include(${CMAKE_CURRENT_LIST_DIR}/include_cases.cmake)

set(PROBE_DIR ${CMAKE_BINARY_DIR}/include_probes)
foreach(case ${FORBIDDEN_INCLUDES} ${ALLOWED_INCLUDES})
  layer_probe_name(${case} layer header probe)
  file(WRITE ${PROBE_DIR}/${probe}.cpp "#include \"${header}\"\n")
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${PROBE_DIR}/${probe}.cpp)
  target_link_libraries(${probe} PRIVATE sandreavers_${layer})
endforeach()
