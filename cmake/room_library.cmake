# add_room_library(NAME SOURCE...): the static library of one room of the tree. Every include
# names its room from the project root ("setup/host/drives/dos.h"), so the root is the library's
# public include directory; tests/layers/check_layers.sh keeps what each room may include.
function(add_room_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
