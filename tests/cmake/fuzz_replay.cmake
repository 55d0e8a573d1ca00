# A fuzz target's seed corpus, replayed through its fuzzing entry in every normal build, so
# that a seed which once found a fault keeps being tried under the unit tests and sanitizers.
#
#   add_fuzz_replay(target SOURCE test.cc ENTRY dir/entry.cc LIBRARIES lib...
#                   CORPORA MACRO=dir/corpus ...)
#
# ENTRY and the corpus folders are under fuzz/; the entry's folder is on the include path,
# each corpus folder reaches the test as the string macro named before it, and the tests
# are named after the folder of tests they are defined in ("host." ...).
function(add_fuzz_replay target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE;ENTRY" "LIBRARIES;CORPORA")
  set(entry ${PROJECT_SOURCE_DIR}/fuzz/${arg_ENTRY})
  get_filename_component(entry_dir ${entry} DIRECTORY)
  add_executable(${target} ${arg_SOURCE} ${entry})
  target_include_directories(${target} PRIVATE ${entry_dir})
  foreach(corpus IN LISTS arg_CORPORA)
    string(REGEX REPLACE "^([A-Z_]+)=(.*)$" "\\1=\"${PROJECT_SOURCE_DIR}/fuzz/\\2\"" definition
                         "${corpus}")
    target_compile_definitions(${target} PRIVATE ${definition})
  endforeach()
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  gtest_discover_tests(${target} TEST_PREFIX "${folder}.")
endfunction()
