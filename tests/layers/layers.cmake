# The layers' proof, run by ctest: a build of its own configures the layers
# as shared libraries that may leave no symbol unresolved, builds each layer
# alone (with only the layers below it), and compiles the include probes.
include(${CMAKE_CURRENT_LIST_DIR}/include_cases.cmake)

set(LAYER_CHECK_BUILD ${CMAKE_BINARY_DIR}/layer-check)
# The outer make's job server is not this build's.
set(LAYER_CHECK_ENV env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL)

add_test(NAME layers_configure
         COMMAND ${LAYER_CHECK_ENV} ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${LAYER_CHECK_BUILD}
                 -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                 -DSANDREAVERS_LAYER_CHECK=ON)
set_tests_properties(layers_configure PROPERTIES FIXTURES_SETUP layer_check
                                                 RESOURCE_LOCK layer_check TIMEOUT 300)

function(add_layer_check_build name target)
  add_test(NAME ${name}
           COMMAND ${LAYER_CHECK_ENV} ${CMAKE_COMMAND} --build ${LAYER_CHECK_BUILD}
                   --target ${target} -j2)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED layer_check
                                          RESOURCE_LOCK layer_check TIMEOUT 900 ${ARGN})
endfunction()

foreach(layer ${SANDREAVERS_LAYERS})
  add_layer_check_build(layer_builds_alone_${layer} sandreavers_${layer})
endforeach()

foreach(case ${ALLOWED_INCLUDES})
  layer_probe_name(${case} layer header probe)
  add_layer_check_build(layer_include_allowed_${probe} ${probe})
endforeach()

# gcc: "fatal error: game/game.h: No such file"; clang: "fatal error:
# 'game/game.h' file not found". Any other failure fails the case.
foreach(case ${FORBIDDEN_INCLUDES})
  layer_probe_name(${case} layer header probe)
  string(REPLACE "." "\\." pattern ${header})
  add_layer_check_build(layer_include_refused_${probe} ${probe} PASS_REGULAR_EXPRESSION
                        "fatal error: '?${pattern}'?:? (No such file|file not found)")
endforeach()

# The terminal model includes nothing of the system, directly or through
# the headers it reaches.
add_test(NAME term_includes_no_system_header
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P
                 ${CMAKE_CURRENT_LIST_DIR}/pure_term.cmake)
