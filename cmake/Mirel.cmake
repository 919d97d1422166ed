# Compiler settings, and the functions that declare components, tests, tools and benchmarks.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

find_package(Threads REQUIRED)

add_compile_options(-Wall -Wextra -Wshadow -Wno-missing-field-initializers -Wno-psabi
                    -ffunction-sections -fdata-sections)
if(MIREL_WERROR)
  add_compile_options(-Werror)
endif()

# The vector instructions that every Android device of each architecture has.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  add_compile_options(-msse4.2 -mpopcnt)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^armv7")
  add_compile_options(-mfpu=neon)
endif()

if(MIREL_SANITIZE)
  add_compile_options(-fsanitize=${MIREL_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${MIREL_SANITIZE})
endif()

# mirel_add_component(<name> SOURCES <files> [DEPENDS <components>])
#
# One folder of the library: the static library mirel_<name>, which tests and tools link, and
# whose objects go into libmirel.so.
function(mirel_add_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  list(TRANSFORM ARG_DEPENDS PREPEND mirel_)
  add_library(mirel_${name} STATIC ${ARG_SOURCES})
  target_include_directories(mirel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/include
                                                  ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(mirel_${name} PRIVATE -fno-exceptions -fno-rtti)
  target_link_libraries(mirel_${name} PUBLIC ${ARG_DEPENDS} Threads::Threads)
  target_sources(mirel PRIVATE $<TARGET_OBJECTS:mirel_${name}>)
endfunction()

# mirel_add_test(<name> SOURCES <files> [LIBRARIES <targets>] [THREADED])
#
# The GoogleTest program <name>_test. THREADED ones are also run under ThreadSanitizer.
function(mirel_add_test name)
  cmake_parse_arguments(ARG "THREADED" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name}_test ${ARG_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${ARG_LIBRARIES} mirel_testing GTest::gtest_main)
  # A test that skips itself is reported as skipped, not as passed.
  set(properties SKIP_REGULAR_EXPRESSION "[[]  SKIPPED []]")
  if(ARG_THREADED)
    add_dependencies(threaded_tests ${name}_test)
    list(APPEND properties LABELS threaded)
  endif()
  gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       TEST_PREFIX ${name}. PROPERTIES ${properties})
endfunction()

# mirel_add_tool(<name> SOURCES <files> [LIBRARIES <targets>])
#
# A program with CLI11, Eigen and OpenMP at hand.
function(mirel_add_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} mirel_support CLI11::CLI11 Eigen3::Eigen
                                        OpenMP::OpenMP_CXX)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# mirel_add_evaluation(<name> SOURCES <files> [LIBRARIES <targets>])
#
# A tool that measures a model, with the command line of tools/support/evaluation.h.
# `<name> --check` is a test; it exits with support::kExitSkipped when the photographs are missing.
function(mirel_add_evaluation name)
  mirel_add_tool(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE mirel_evaluation)
  add_test(NAME ${name} COMMAND ${name} --check)
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS accuracy PROCESSORS 4)
endfunction()
