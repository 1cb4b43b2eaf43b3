# Refuses an include against the layers in one folder of src/: run as
#   cmake -DFOLDER_DIR=<path> -DFOLDER=<name> -DALLOWED=<a;b> -DFOLDERS=<all> [-DSTAMP=<file>] -P layer_scan.cmake
# It fails, naming each file, line and header, when a file of the folder
# includes a header of one of FOLDERS that is neither the folder itself nor
# in ALLOWED; on success it touches STAMP.
cmake_minimum_required(VERSION 3.25)
foreach(required FOLDER_DIR FOLDER FOLDERS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "layer_scan.cmake needs -D${required}=...")
  endif()
endforeach()
list(APPEND ALLOWED ${FOLDER})

file(GLOB files ${FOLDER_DIR}/*.cpp ${FOLDER_DIR}/*.hpp)
list(SORT files)
set(refused "")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][a-z_]+/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "include[ \t]*[<\"](([a-z_]+)/[^>\"]*)" matched "${line}")
    set(header "${CMAKE_MATCH_1}")
    set(included "${CMAKE_MATCH_2}")
    if(included IN_LIST FOLDERS AND NOT included IN_LIST ALLOWED)
      get_filename_component(name ${file} NAME)
      string(APPEND refused "\n  ${FOLDER}/${name} includes ${header}")
    endif()
  endforeach()
endforeach()

if(refused)
  list(REMOVE_ITEM ALLOWED ${FOLDER})
  list(JOIN ALLOWED ", " allowed_text)
  if(NOT allowed_text)
    set(allowed_text "none")
  endif()
  message(FATAL_ERROR "Includes against the layers: the library of ${FOLDER}/ links only "
                      "(of the application's folders) ${allowed_text}.${refused}\n"
                      "Link the folder in src/${FOLDER}/CMakeLists.txt if the layers allow it, or move the code.")
endif()
if(DEFINED STAMP)
  file(TOUCH ${STAMP})
endif()
