# kestra_version: the header kestra/version.h with the suite's one version,
# from project(KestraGo VERSION ...) in the top CMakeLists.txt. Projects of
# their own that build some of the suite's folders (the fuzzers) include
# this too; they read the version from that same line.

if(NOT PROJECT_NAME STREQUAL "KestraGo")
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt kestra_project_line REGEX "^project\\(KestraGo VERSION ")
  string(REGEX MATCH "VERSION ([0-9]+)\\.([0-9]+)\\.([0-9]+)" kestra_version_match "${kestra_project_line}")
  set(PROJECT_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
  set(PROJECT_VERSION_MAJOR ${CMAKE_MATCH_1})
  set(PROJECT_VERSION_MINOR ${CMAKE_MATCH_2})
  set(PROJECT_VERSION_PATCH ${CMAKE_MATCH_3})
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/version.h.in ${CMAKE_BINARY_DIR}/generated/kestra/version.h @ONLY)
add_library(kestra_version INTERFACE)
target_include_directories(kestra_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
