# A library of the project. Its headers, like every other, are named by their
# path from the project's root ("platform/ini/IniFile.h"), so that root is the
# include root of the library and of everything that links it.
function(zeltrin_add_library name)
  add_library(${name} ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
