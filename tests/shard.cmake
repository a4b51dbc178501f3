# Runs one share of a QtTest program's test cases:
#   cmake -DPROGRAM=path -DSHARD=k -DSHARDS=n [-DEMULATOR=path] -P shard.cmake
# (EMULATOR: what runs the program where it cannot run itself, as Wine
# does a Windows build's, CMAKE_CROSSCOMPILING_EMULATOR.)
# The program lists its cases, a function or one data row of a function a
# line (-datatags: "Class function [row]"); this runs the k-th, the (k+n)-th,
# ... of them (k from 0) in one run of the program, which prints its results
# as usual. Dealt out row by row, a function with many slow rows does not
# keep one share running long after the others.
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" -datatags
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
# (a Windows program ends its lines with CR LF)
string(REPLACE "\r" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(cases)
foreach(line IN LISTS lines)
    if(line MATCHES "^[A-Za-z_][A-Za-z0-9_]* ([A-Za-z_][A-Za-z0-9_]*)( (.*))?$")
        if(CMAKE_MATCH_2)
            list(APPEND cases "${CMAKE_MATCH_1}:${CMAKE_MATCH_3}")
        else()
            list(APPEND cases "${CMAKE_MATCH_1}")
        endif()
    endif()
endforeach()
list(LENGTH cases count)
if(NOT listed EQUAL 0 OR count EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} -datatags: ${listed}\n${listing}")
endif()

set(share)
set(index 0)
foreach(case IN LISTS cases)
    math(EXPR remainder "${index} % ${SHARDS}")
    if(remainder EQUAL SHARD)
        list(APPEND share "${case}")
    endif()
    math(EXPR index "${index} + 1")
endforeach()
if(NOT share)
    return()   # more shares than cases
endif()

execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${share} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} (share ${SHARD} of ${SHARDS}): exit ${result}")
endif()
