# Shared compile settings and helpers for every Mirava target.

add_library(mirava_options INTERFACE)
target_compile_options(mirava_options INTERFACE -Wall -Wextra -Wshadow -Woverloaded-virtual
                                                -Wnon-virtual-dtor -Wold-style-cast)
# Not on tests: GCC's null-dereference analysis misreads libstdc++'s streams they read text with.
target_compile_options(mirava_options
                       INTERFACE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:MIRAVA_TEST>>>:-Wnull-dereference>)
# GCC only; clang builds the fuzzer.
target_compile_options(mirava_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wlogical-op>)
if(MIRAVA_WARNINGS_AS_ERRORS)
  target_compile_options(mirava_options INTERFACE -Werror)
endif()
if(MIRAVA_FUZZ)
  # Coverage feedback for libFuzzer in the libraries the fuzz targets link, and in everything
  # else but the suites, which only need the sanitizers.
  target_compile_options(mirava_options INTERFACE
                         $<$<NOT:$<BOOL:$<TARGET_PROPERTY:MIRAVA_TEST>>>:-fsanitize=fuzzer-no-link>)
endif()
if(MIRAVA_SANITIZE)
  target_compile_options(mirava_options INTERFACE -fsanitize=${MIRAVA_SANITIZE} -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=all)
  target_link_options(mirava_options INTERFACE -fsanitize=${MIRAVA_SANITIZE})
  # For code that must know: the sanitizers replace the heap functions and slow everything down.
  target_compile_definitions(mirava_options INTERFACE MIRAVA_SANITIZED)
endif()
if(MIRAVA_SANITIZE MATCHES "thread")
  # Every program of this build runs OpenCV's calls on the calling thread (see the source).
  set(is_program $<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>)
  target_sources(mirava_options INTERFACE
                 $<${is_program}:${PROJECT_SOURCE_DIR}/tests/tsan/SerialOpenCv.cpp>)
  target_link_libraries(mirava_options INTERFACE $<${is_program}:opencv_core>)
endif()
# The suites keep line tables, enough for a failure's stack, and leave out the full debugging
# information, which costs a third of their compile time.
target_compile_options(mirava_options INTERFACE $<$<BOOL:$<TARGET_PROPERTY:MIRAVA_TEST>>:-g1>)

# mirava_library(NAME SOURCES... [LINKS targets...])
# One static library per source folder; includes are rooted at src/.
function(mirava_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC mirava_options ${ARG_LINKS})
endfunction()

# Precompiled headers: the headers nearly every source includes, compiled once per build.
# mirava_headers(NAME HEADERS... [LINKS targets...] [PROPERTIES name value...]) compiles them
# with the flags of the targets that will take them (LINKS for the include paths, PROPERTIES such
# as MIRAVA_TEST); mirava_use_headers(TARGET NAME) lets TARGET's sources take them.
# With clang only: GCC 12 reports warnings in the standard library's inlined code (a false
# -Warray-bounds in std::string) as the source's own when the headers come precompiled, which a
# build with warnings as errors cannot take.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(MIRAVA_PRECOMPILED_HEADERS ON)
else()
  set(MIRAVA_PRECOMPILED_HEADERS OFF)
endif()
function(mirava_headers name)
  if(NOT MIRAVA_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "HEADERS;LINKS;PROPERTIES" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Compiles the precompiled headers of ${name}.\n")
  endif()
  add_library(${name} OBJECT ${source})
  target_link_libraries(${name} PRIVATE mirava_options ${ARG_LINKS})
  if(ARG_PROPERTIES)
    set_target_properties(${name} PROPERTIES ${ARG_PROPERTIES})
  endif()
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

function(mirava_use_headers target headers)
  if(NOT MIRAVA_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${headers})
  set_property(GLOBAL APPEND PROPERTY MIRAVA_HEADER_USERS ${target})
endfunction()

# Called last: a source with compile options of its own (another optimisation or floating-point
# mode) reads the headers as text, since precompiled ones hold only for the flags they were made
# with.
function(mirava_headers_done)
  get_property(users GLOBAL PROPERTY MIRAVA_HEADER_USERS)
  foreach(target IN LISTS users)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${folder}/${source})
      endif()
      get_source_file_property(options ${source} DIRECTORY ${folder} COMPILE_OPTIONS)
      if(options)
        set_source_files_properties(${source} DIRECTORY ${folder} PROPERTIES
                                    SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Fails the configuration unless every layer of MIRAVA_LAYERS that was built is the one library of
# its folder src/<layer>, named mirava_<layer> with '/' as '_', and links no library of its own
# layer or of a higher one.
function(mirava_check_layers)
  list(TRANSFORM MIRAVA_LAYERS REPLACE "/" "_" OUTPUT_VARIABLE libraries)
  list(TRANSFORM libraries PREPEND "mirava_")
  foreach(library layer IN ZIP_LISTS libraries MIRAVA_LAYERS)
    if(NOT TARGET ${library})
      continue()
    endif()
    get_target_property(folder ${library} SOURCE_DIR)
    if(NOT folder STREQUAL "${PROJECT_SOURCE_DIR}/src/${layer}")
      message(FATAL_ERROR "${library} is built in ${folder}, not in src/${layer}")
    endif()
    list(FIND libraries ${library} own)
    get_target_property(links ${library} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      list(FIND libraries "${link}" linked)
      if(linked GREATER_EQUAL own)
        message(FATAL_ERROR "${library} links ${link}, which is not a lower layer")
      endif()
    endforeach()
  endforeach()
endfunction()

# mirava_test(NAME SOURCES... LINKS targets... LABEL label [TIER tier] [PROCESS_SUITES suites...]
#             [TIMEOUT s] [PROPERTIES name value...])
# A GoogleTest program whose cases CTest lists one by one, each with the PROPERTIES given (a
# fixture it needs, ...). LABEL says which sanitizer builds run it again:
#   engine           engine suites, run again under AddressSanitizer + UBSan;
#   engine_threaded  engine suites with threads, run under AddressSanitizer and ThreadSanitizer;
#   ui               Qt widget suites, run again under AddressSanitizer + UBSan.
# (The presets select them by regular expression.) Each case also has a tier label:
#   unit             all in the test's own process: no program, service or X server started;
#   integration      starts Mirava's programs, a private PipeWire or D-Bus session, an X server;
#   deep             the long runs and the checks of the whole build (soaks, installing).
# TIER is the tier of every case (unit when left out); PROCESS_SUITES names the GoogleTest
# suites of a unit program that are integration cases.
function(mirava_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;LABEL;TIER" "SOURCES;LINKS;PROPERTIES;PROCESS_SUITES"
                        ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(NOT ARG_TIER)
    set(ARG_TIER unit)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE mirava_options GTest::gtest GTest::gmock GTest::gtest_main
                                        ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES MIRAVA_TEST ON)
  mirava_use_headers(${name} mirava_test_headers)
  set_property(GLOBAL APPEND PROPERTY MIRAVA_TESTS_${ARG_LABEL} ${name})
  set(common DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
             PROPERTIES TIMEOUT ${ARG_TIMEOUT}
             ${ARG_PROPERTIES})
  if(ARG_PROCESS_SUITES)
    list(TRANSFORM ARG_PROCESS_SUITES APPEND ".*")
    list(JOIN ARG_PROCESS_SUITES ":" process_filter)
    gtest_discover_tests(${name} ${common} TEST_FILTER "-${process_filter}"
                         TEST_LIST ${name}_unit_cases)
    gtest_discover_tests(${name} ${common} TEST_FILTER "${process_filter}"
                         TEST_LIST ${name}_process_cases)
    set(case_lists ${name}_unit_cases ${name}_process_cases)
    set(tiers ${ARG_TIER} integration)
  else()
    gtest_discover_tests(${name} ${common} TEST_LIST ${name}_cases)
    set(case_lists ${name}_cases)
    set(tiers ${ARG_TIER})
  endif()
  # The cases are listed when CTest runs; a file it includes after the lists gives each case its
  # two labels (a list does not survive the discovery's own PROPERTIES).
  set(rules "")
  foreach(case_list tier IN ZIP_LISTS case_lists tiers)
    string(APPEND rules "foreach(test IN LISTS ${case_list})\n"
           "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABEL};${tier}\")\n"
           "endforeach()\n")
  endforeach()
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file} "${rules}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()

# Targets that build only the suites of a label, for the sanitizer builds:
# tests_engine (engine and engine_threaded suites), tests_threaded and tests_ui.
function(mirava_test_groups)
  get_property(engine GLOBAL PROPERTY MIRAVA_TESTS_engine)
  get_property(threaded GLOBAL PROPERTY MIRAVA_TESTS_engine_threaded)
  get_property(ui GLOBAL PROPERTY MIRAVA_TESTS_ui)
  add_custom_target(tests_engine DEPENDS ${engine} ${threaded})
  add_custom_target(tests_threaded DEPENDS ${threaded})
  add_custom_target(tests_ui DEPENDS ${ui})
endfunction()

# mirava_qt_test(NAME SOURCES... LINKS targets...)
# A Qt Test program for widgets, run as one CTest test on the offscreen platform, labels ui
# and unit.
function(mirava_qt_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON MIRAVA_TEST ON)
  target_link_libraries(${name} PRIVATE mirava_options Qt6::Test ${ARG_LINKS})
  # The window's precompiled headers carry the fuzzers' coverage, which the suites go without.
  if(NOT MIRAVA_FUZZ)
    mirava_use_headers(${name} mirava_qt_headers)
  endif()
  set_property(GLOBAL APPEND PROPERTY MIRAVA_TESTS_ui ${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "ui;unit" TIMEOUT ${ARG_TIMEOUT}
                                          ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()
