# Fails when a source includes a folder that stands above it.
#
#   cmake -DTQ_ROOT=<source dir> -DTQ_TABLE=<README.md> -DTQ_FILES=<list file> -DTQ_STAMP=<stamp>
#         -P tools/check_layers.cmake
#
# The layer order is the "Layer order" table of the README's layout section: each row names a
# folder and the folders right below it. A folder may include itself and everything below it,
# directly or through the folders below. A file belongs to the longest folder of the table its
# path begins with (sim/market/ before sim/); an include names a folder the same way. Quoted and
# angle-bracket includes are read: every library puts the project root on the include path, so
# either form can reach another folder; a quoted one is resolved against the including file's
# folder first, as the compiler does, so "../app/x.h" is seen for what it names.

cmake_minimum_required(VERSION 3.25)

# --- The table --------------------------------------------------------------------------------
file(STRINGS ${TQ_TABLE} readme_lines)
set(in_table OFF)
set(tq_folders "")
foreach(line IN LISTS readme_lines)
  if(line MATCHES "^#+ Layer order")
    set(in_table ON)
    continue()
  elseif(in_table AND line MATCHES "^#")
    break()
  endif()
  if(NOT in_table OR NOT line MATCHES "^\\|[ ]*`")
    continue()
  endif()
  # | `folder/` | `below/`, `below2/` | why |
  string(REGEX MATCH "^\\|([^|]*)\\|([^|]*)\\|" _ "${line}")
  set(row_folders "${CMAKE_MATCH_1}")
  set(row_below "${CMAKE_MATCH_2}")
  string(REGEX MATCHALL "`[^`]+/`" heads "${row_folders}")
  string(REGEX MATCHALL "`[^`]+/`" below "${row_below}")
  list(TRANSFORM heads REPLACE "^`(.*)/`$" "\\1")
  list(TRANSFORM below REPLACE "^`(.*)/`$" "\\1")
  foreach(head IN LISTS heads)
    list(APPEND tq_folders ${head})
    set(below_${head} ${below})
  endforeach()
endforeach()
if(NOT tq_folders)
  message(FATAL_ERROR "${TQ_TABLE}: no \"Layer order\" table in the layout section")
endif()

# The longest folder of the table that path begins with; empty when none.
function(tq_folder_of path out)
  set(best "")
  string(LENGTH "" best_len)
  foreach(f IN LISTS tq_folders)
    string(LENGTH "${f}" len)
    if(len GREATER best_len)
      string(FIND "${path}" "${f}/" at)
      if(at EQUAL 0)
        set(best ${f})
        set(best_len ${len})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Everything a folder may include: itself and the closure of the rows below it.
function(tq_reachable folder out)
  set(seen ${folder})
  set(queue ${folder})
  while(queue)
    list(POP_FRONT queue f)
    foreach(b IN LISTS below_${f})
      if(NOT b IN_LIST tq_folders)
        message(FATAL_ERROR "${TQ_TABLE}: the layer order names `${b}/` below `${f}/`, but has no row for it")
      endif()
      if(NOT b IN_LIST seen)
        list(APPEND seen ${b})
        list(APPEND queue ${b})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# --- The files --------------------------------------------------------------------------------
file(STRINGS ${TQ_FILES} files)
set(faults "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel ${TQ_ROOT} ${file})
  tq_folder_of("${rel}" folder)
  if(NOT folder)
    string(APPEND faults "\n  ${rel}: its folder has no row in the layer order")
    continue()
  endif()
  if(NOT DEFINED may_${folder})
    tq_reachable(${folder} reach)
    set(may_${folder} ${reach})
  endif()
  get_filename_component(rel_dir "${rel}" DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(inc IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*$" "\\1;\\2" parts "${inc}")
    list(GET parts 0 quote)
    list(GET parts 1 target)
    # What the compiler reads: a quoted name beside the including file first (so "../x/y.h" and
    # "y.h" name files of the tree by that file's folder), else, like an angle-bracket name, from
    # the project root on the include path.
    set(resolved "${target}")
    if(quote STREQUAL "\"" AND (target MATCHES "^\\.\\./|^\\./" OR EXISTS "${TQ_ROOT}/${rel_dir}/${target}"))
      cmake_path(SET resolved NORMALIZE "${rel_dir}/${target}")
    endif()
    if(resolved MATCHES "^\\.\\./")
      continue()   # outside the tree
    endif()
    tq_folder_of("${resolved}" target_folder)
    if(target_folder AND NOT target_folder IN_LIST may_${folder})
      if(quote STREQUAL "<")
        set(shown "<${target}>")
      else()
        set(shown "\"${target}\"")
      endif()
      string(APPEND faults "\n  ${rel}: #include ${shown} (${folder}/ stands below ${target_folder}/)")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes that point up the layer order (README.md, \"Layer order\"):${faults}")
endif()
file(TOUCH ${TQ_STAMP})
