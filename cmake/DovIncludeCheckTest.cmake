# The include check on a small tree of its own (cmake -DDOV_CHECK_TREE=<folder> -P this file):
# a planted upward include, a published record that reaches above its reader and a file of a
# library nested in another's folder must each be reported with the file, the include and both
# libraries; allowed records, system headers and downward includes must not.
include(${CMAKE_CURRENT_LIST_DIR}/DovIncludeCheck.cmake)

if(NOT DOV_CHECK_TREE)
  message(FATAL_ERROR "Pass -DDOV_CHECK_TREE=<scratch folder>.")
endif()
set(tree ${DOV_CHECK_TREE})
file(REMOVE_RECURSE ${tree})

function(write path)
  set(text "#pragma once\n")
  foreach(inc IN LISTS ARGN)
    string(APPEND text "#include ${inc}\n")
  endforeach()
  file(WRITE ${tree}/${path} "${text}")
endfunction()

# Bottom-up: low (which leaves low/inner/ to inner), high, inner.
set(names low high inner)
set(folders low high low/inner)
set(excludes "/low/inner/" "-" "-")

write(low/a.h "<vector>" "\"missing/nowhere.h\"")
write(low/a.cpp "\"low/a.h\"")
write(high/h.h "\"low/a.h\"")
write(high/h.cpp "\"high/h.h\"")
write(high/record.h "\"low/a.h\"")
write(high/record_loop.h "\"high/record_loop_b.h\"")
write(high/record_loop_b.h "\"high/record_loop.h\"" "\"low/a.h\"")
write(high/record_reaching_up.h "\"high/h.h\"")
write(low/reads_record.cpp "\"high/record.h\"" "\"high/record_loop.h\"")
write(low/inner/i.h "\"high/h.h\"")
write(low/inner/i.cpp "\"low/inner/i.h\"" "\"low/a.h\"")
set(allowed high/record.h high/record_loop.h high/record_loop_b.h high/record_reaching_up.h)

function(expect_faults label expected)
  dov_find_upward_includes(faults ${tree} "${names}" "${folders}" "${excludes}" "${allowed}")
  list(LENGTH faults count)
  if(NOT count EQUAL expected)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "${label}: ${count} faults where ${expected} were expected:\n  ${text}")
  endif()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

function(expect_fault_text faults text)
  string(FIND "${faults}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "No fault reads \"${text}\"; the faults are:\n  ${faults}")
  endif()
endfunction()

# The tree as written passes: every include points down, at its own library, at an allowed record
# (two of which include each other) or at no library's file.
expect_faults("clean tree" 0)

# A planted upward include is named with the file, the include and both libraries.
write(low/planted.cpp "\"low/a.h\"" "\"high/h.h\"")
expect_faults("planted upward include" 1)
expect_fault_text("${faults}"
                  "low/planted.cpp (library low) includes high/h.h of library high, which sits above low")
file(REMOVE ${tree}/low/planted.cpp)

# An allowed record that includes a header above its reader does not carry the reader through.
write(low/reads_far.cpp "\"high/record_reaching_up.h\"")
expect_faults("record reaching above its reader" 1)
expect_fault_text("${faults}" "low/reads_far.cpp (library low) includes the published record high/record_reaching_up.h of high, but high/record_reaching_up.h includes high/h.h of high, which sits above low")
file(REMOVE ${tree}/low/reads_far.cpp)

# A file in the folder another library leaves to a nested one belongs to the nested one: low may
# not include it, while it may include high.
write(low/reads_inner.h "\"low/inner/i.h\"")
expect_faults("include of the nested library" 1)
expect_fault_text("${faults}" "low/reads_inner.h (library low) includes low/inner/i.h of library inner, which sits above low")
file(REMOVE ${tree}/low/reads_inner.h)

expect_faults("clean tree again" 0)
file(REMOVE_RECURSE ${tree})
message(STATUS "The include check reports every planted upward include.")
