# The stack at the level of includes: a source or header may include only headers of its own
# library and of libraries declared before it, except the published-record headers allowed by
# name (dov_published_records in the root CMakeLists.txt). A published record is read by a lower
# library without linking its owner, so what it includes must itself sit at or below every reader:
# each of its includes is of a library no higher than the reader's, or another allowed record that
# passes the same test.
#
# dov_find_upward_includes(<out> <root> <names> <folders> <excludes> <allowed>) collects the faults
# as a list of messages. <names>, <folders> and <excludes> are parallel lists, bottom-up: the
# library, its folder relative to <root> and the regex of paths it leaves to other libraries ("-"
# for none). <allowed> lists the published-record headers by path from <root>. A file belongs to
# the library whose folder holds it and does not exclude it; includes are read as paths from
# <root>, and one that names no file of a library (a system header) is not checked. Runs in a
# configure or in script mode (cmake -P), so the check can be tried on a tree of its own.

cmake_policy(VERSION 3.25)

# The "..." includes of a file, as written.
function(dov_quoted_includes out file)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(result "")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      list(APPEND result ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Sets <out> to "" when the published record <header> and every record it includes in turn
# include nothing above the library of index <reader>, else to the first such include, as
# "<record> includes <header> of <library>". Uses the caller's dov_owner_* and dov_name_* tables.
function(dov_record_fault out root header reader allowed seen)
  if(header IN_LIST seen)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  list(APPEND seen ${header})
  dov_quoted_includes(includes ${root}/${header})
  foreach(inc IN LISTS includes)
    if(NOT DEFINED dov_owner_${inc})
      continue()
    endif()
    set(owner ${dov_owner_${inc}})
    if(owner LESS_EQUAL reader)
      continue()
    endif()
    if(inc IN_LIST allowed)
      dov_record_fault(inner ${root} ${inc} ${reader} "${allowed}" "${seen}")
      if(inner)
        set(${out} "${inner}" PARENT_SCOPE)
        return()
      endif()
      continue()
    endif()
    set(${out} "${header} includes ${inc} of ${dov_name_${owner}}" PARENT_SCOPE)
    return()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(dov_find_upward_includes out root names folders excludes allowed)
  list(LENGTH names count)
  math(EXPR last "${count} - 1")
  # Every file of every library, and the library of each header.
  foreach(index RANGE ${last})
    list(GET names ${index} name)
    list(GET folders ${index} folder)
    list(GET excludes ${index} exclude)
    set(dov_name_${index} ${name})
    file(GLOB_RECURSE found RELATIVE ${root}
         ${root}/${folder}/*.h ${root}/${folder}/*.hpp ${root}/${folder}/*.cpp ${root}/${folder}/*.c)
    set(kept "")
    foreach(path IN LISTS found)
      if(NOT exclude STREQUAL "-" AND "${root}/${path}" MATCHES "${exclude}")
        continue()
      endif()
      list(APPEND kept ${path})
      set(dov_owner_${path} ${index})
    endforeach()
    set(dov_files_${index} ${kept})
  endforeach()

  set(faults "")
  foreach(index RANGE ${last})
    foreach(path IN LISTS dov_files_${index})
      dov_quoted_includes(includes ${root}/${path})
      foreach(inc IN LISTS includes)
        if(NOT DEFINED dov_owner_${inc})
          continue()
        endif()
        set(owner ${dov_owner_${inc}})
        if(owner LESS_EQUAL index)
          continue()
        endif()
        if(inc IN_LIST allowed)
          dov_record_fault(inner ${root} ${inc} ${index} "${allowed}" "")
          if(NOT inner)
            continue()
          endif()
          list(APPEND faults "${path} (library ${dov_name_${index}}) includes the published record ${inc} of ${dov_name_${owner}}, but ${inner}, which sits above ${dov_name_${index}}")
        else()
          list(APPEND faults "${path} (library ${dov_name_${index}}) includes ${inc} of library ${dov_name_${owner}}, which sits above ${dov_name_${index}}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

# The configure's check over the libraries dov_library declared.
function(dov_check_includes)
  get_property(names GLOBAL PROPERTY DOV_LIBRARIES)
  get_property(allowed GLOBAL PROPERTY DOV_PUBLISHED_RECORDS)
  set(folders "")
  set(excludes "")
  foreach(name IN LISTS names)
    get_property(folder GLOBAL PROPERTY DOV_LIBRARY_FOLDER_${name})
    get_property(exclude GLOBAL PROPERTY DOV_LIBRARY_EXCLUDE_${name})
    list(APPEND folders ${folder})
    if(exclude)
      list(APPEND excludes "${exclude}")
    else()
      list(APPEND excludes "-")
    endif()
  endforeach()
  foreach(header IN LISTS allowed)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${header})
      message(FATAL_ERROR "The published record ${header} allowed by dov_published_records does not exist.")
    endif()
  endforeach()
  dov_find_upward_includes(faults ${CMAKE_SOURCE_DIR} "${names}" "${folders}" "${excludes}" "${allowed}")
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Include layering broken:\n  ${text}\n"
            "A file may include headers of its own library and of libraries declared before it in "
            "CMakeLists.txt; a lower library reads a higher one only through a published record "
            "listed in dov_published_records, or a link table the application fills in.")
  endif()
endfunction()
