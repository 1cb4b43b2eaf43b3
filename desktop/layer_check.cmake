# Every folder of src/ includes from the one root src/, so the compiler would
# let a file include any folder's headers. At every build, before a folder's
# library compiles, layer_scan.cmake refuses a file of the folder that
# includes a header of another folder whose library the folder's library does
# not link, directly or through others. The folders a library may use are read
# from the link graph itself: the library of folder X is `kavrin_X`.

# The targets that `target` links, directly or through others.
function(kavrin_linked_targets target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links ${current} ${property})
      if(NOT links)
        continue()
      endif()
      foreach(link IN LISTS links)
        # $<LINK_ONLY:x> and the like name the target last.
        string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
        if(TARGET ${link} AND NOT link IN_LIST seen)
          list(APPEND seen ${link})
          list(APPEND pending ${link})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(kavrin_check_layers)
  set(folders ${ARGN})
  set(scan ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/layer_scan.cmake)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/layers)
  foreach(folder IN LISTS folders)
    set(library kavrin_${folder})
    kavrin_linked_targets(${library} linked)
    set(allowed "")
    foreach(other IN LISTS folders)
      if(kavrin_${other} IN_LIST linked)
        list(APPEND allowed ${other})
      endif()
    endforeach()
    set(folder_dir ${KAVRIN_DESKTOP_SRC}/${folder})
    file(GLOB files CONFIGURE_DEPENDS ${folder_dir}/*.cpp ${folder_dir}/*.hpp)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layers/${folder}.checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DFOLDER_DIR=${folder_dir} -DFOLDER=${folder} "-DALLOWED=${allowed}"
              "-DFOLDERS=${folders}" -DSTAMP=${stamp} -P ${scan}
      DEPENDS ${files} ${scan}
      COMMENT "Checking the includes of ${folder}/ against its links"
      VERBATIM)
    add_custom_target(${library}_layers DEPENDS ${stamp})
    add_dependencies(${library} ${library}_layers)
  endforeach()
endfunction()
