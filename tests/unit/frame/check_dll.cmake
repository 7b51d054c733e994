# The built plug-in: exactly the two entry points exported, undecorated, and
# nothing imported but Windows system DLLs.
include(${CMAKE_CURRENT_LIST_DIR}/../../support/objdump_tables.cmake)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

objdump_exports("${dump}" exports error)
if(error)
    message(FATAL_ERROR "${error}")
endif()
list(SORT exports)
if(NOT exports STREQUAL "EDH_OnCmdProc;EDH_OnHandleEvent")
    message(FATAL_ERROR "exports are [${exports}], expected exactly EDH_OnCmdProc and EDH_OnHandleEvent")
endif()

objdump_imports("${dump}" imports)
set(allowed kernel32.dll user32.dll shell32.dll ole32.dll comctl32.dll gdi32.dll advapi32.dll msvcrt.dll
    ntdll.dll oleaut32.dll)
foreach(dll IN LISTS imports)
    list(FIND allowed "${dll}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the plug-in imports ${dll}, which is not a Windows system DLL")
    endif()
    message(STATUS "imports ${dll}")
endforeach()
message(STATUS "exports ${exports}")
