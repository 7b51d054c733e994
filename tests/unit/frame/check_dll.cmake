# The built plug-in: exactly the two entry points exported, undecorated, and
# nothing imported but Windows system DLLs.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

# The name table runs from its heading to the next empty line.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
set(exports "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${row}")
    list(APPEND exports "${name}")
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "EDH_OnCmdProc;EDH_OnHandleEvent")
    message(FATAL_ERROR "exports are [${exports}], expected exactly EDH_OnCmdProc and EDH_OnHandleEvent")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed kernel32.dll user32.dll shell32.dll ole32.dll comctl32.dll gdi32.dll advapi32.dll msvcrt.dll
    ntdll.dll oleaut32.dll)
foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    list(FIND allowed "${dll}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the plug-in imports ${dll}, which is not a Windows system DLL")
    endif()
    message(STATUS "imports ${dll}")
endforeach()
message(STATUS "exports ${exports}")
