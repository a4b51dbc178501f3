# Compiles one layer probe for its syntax alone:
#   cmake -DCOMPILER=c++ -DINCLUDES=file -DSOURCE=probe.cpp -P layer_probe.cmake
# INCLUDES lists the layer's include folders, one a line. The compiler's
# messages are printed; a failed compile fails this script.
file(STRINGS "${INCLUDES}" folders)
set(flags)
foreach(folder IN LISTS folders)
    list(APPEND flags "-I${folder}")
endforeach()
execute_process(COMMAND "${COMPILER}" -std=c++20 -fPIC -fsyntax-only ${flags} "${SOURCE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SOURCE} does not compile")
endif()
