# cmake -DCOMPILER=<c++> -DFLAGS=<flags;...> -DHEADER=<cmake_pch.hxx> -DOUT=<header.gch.sum>
#       -P DovPchChecksum.cmake
#
# Writes the checksum that ccache hashes in place of the precompiled header (its
# pch_external_checksum setting). GCC does not write the same bytes twice for one header, so a
# header compiled again, in another folder or after its cache entry went, would otherwise give
# every test file a new key, and a clone elsewhere would recompile all the tests. The checksum
# is taken from what goes into the header: the contents of every file the compiler reads for
# it, in order, which are the same wherever the sources are checked out. The compiler and the
# flags are in each test file's own key already.
set(list_file "${OUT}.inputs")
execute_process(COMMAND "${COMPILER}" ${FLAGS} -x c++-header "${HEADER}" -M -MF "${list_file}"
                RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  message(FATAL_ERROR "cannot list the precompiled header's inputs: ${why}")
endif()
file(READ "${list_file}" deps)
string(REPLACE "\\\n" " " deps "${deps}")
string(REGEX REPLACE "^[^:]*:" "" deps "${deps}")
string(REGEX REPLACE "[ \t\r\n]+" ";" deps "${deps}")
set(digest "")
foreach(dep IN LISTS deps)
  if(NOT dep STREQUAL "")
    file(SHA256 "${dep}" one)
    string(APPEND digest "${one}\n")
  endif()
endforeach()
string(SHA256 sum "${digest}")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL "${sum}\n")
  file(WRITE "${OUT}" "${sum}\n")
endif()
