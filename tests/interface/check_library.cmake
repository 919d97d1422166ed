# cmake -DLIBRARY=... -DNM=... -DREADELF=... -DEXPECTED="a.txt;b.txt" -P check_library.cmake
#
# libmirel.so exports exactly the names of the expected lists, and every segment of it is aligned
# for pages of 16 KB.
foreach(list IN LISTS EXPECTED)
  file(STRINGS ${list} names)
  list(APPEND expected ${names})
endforeach()
list(SORT expected)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)

set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  message(FATAL_ERROR "Exports differ. Missing: ${missing}. Not meant to be exported: ${extra}.")
endif()

execute_process(COMMAND ${READELF} -lW ${LIBRARY} OUTPUT_VARIABLE segments
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "LOAD[^\n]+" loads "${segments}")
if(NOT loads)
  message(FATAL_ERROR "readelf shows no loadable segment")
endif()
foreach(load IN LISTS loads)
  if(NOT load MATCHES "0x(4000|8000|10000)$")
    message(FATAL_ERROR "A segment is not aligned for 16 KB pages: ${load}")
  endif()
endforeach()
