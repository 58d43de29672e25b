# Header visibility that follows the layer arrows.
#
# Sources include each other as "layer/File.h" from the top of the tree. If the top of the tree
# were one include path, any layer could include any other, and an upward arrow would only show
# (if at all) as a link error far away. Instead every library gets its own include root under
# the build tree, holding links to the folders it owns; a target sees the headers of exactly
# the libraries it links, so "#include "workbench/..."" in taobao/ does not compile.

# vuz_expose_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <folder or file>...)
# Folders and files are given relative to the top of the source tree.
function(vuz_expose_headers target visibility)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(item ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${item})
      message(FATAL_ERROR "vuz_expose_headers(${target}): ${item} does not exist")
    endif()
    get_filename_component(parent ${root}/${item} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${item} ${root}/${item} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${visibility} ${root})
endfunction()

# vuz_rule_library(<target>)
# A rule library links Qt Core and Sql, so that its code runs without a window. Widgets headers
# are already out of its include path; the guard folder also refuses one spelled with the
# module (<QtWidgets/...>), which the common Qt include root would otherwise find. Its sources
# are compiled with VUZ_RULE_LIBRARY, which the dialogs service's header refuses: a rule answers
# an outcome and the window shows it. The guard folder's stand-in for the host's data module
# refuses it too: a rule takes its connection, desk and settings from its caller. The target is
# listed in the global property VUZ_RULE_LIBRARIES (tests/layers probes each one).
function(vuz_rule_library target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/rule-guard)
  target_compile_definitions(${target} PRIVATE VUZ_RULE_LIBRARY)
  set_property(GLOBAL APPEND PROPERTY VUZ_RULE_LIBRARIES ${target})
endfunction()

# vuz_protocol_library(<target>)
# A library that speaks a platform's protocol only (the Taobao client): it answers values or
# raises, and whatever keeps them is a library above it. Its sources are compiled with
# VUZ_PROTOCOL_LIBRARY and see cmake/protocol-guard first, whose stand-ins for QtSql's global
# header and for sqlite3.h refuse the database layer (platform/db, common/DBFun.h and Qt Sql
# itself all go through QtSql's).
function(vuz_protocol_library target)
  target_include_directories(${target} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/cmake/protocol-guard)
  target_compile_definitions(${target} PRIVATE VUZ_PROTOCOL_LIBRARY)
endfunction()
