# The export and import tables of a PE file, read from the text of
# `objdump -p`. binutils up to 2.43 lists the exports' names as
#
#   [Ordinal/Name Pointer] Table
#   	[   0] EDH_OnCmdProc
#
# and from 2.44 on with the ordinal and the hint before each name:
#
#   [Ordinal/Name Pointer] Table -- Ordinal Base 1
#   	          Ordinal   Hint Name
#   	[   0] +base[   1]  0000 EDH_OnCmdProc
#
# Both read alike; a line of the table that neither layout explains is an
# error of its own, so that a newer layout is never taken for a DLL without
# exports.

# Sets out to the exported names in the table's order, and error to the empty
# text, or to what could not be read. A dump without the table has no exports.
function(objdump_exports dump out error)
    set(names "")
    set(problem "")
    # The table runs from its heading to the next empty line.
    set(rows "")
    if(dump MATCHES "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)")
        set(rows "${CMAKE_MATCH_1}")
    endif()
    string(REPLACE "\n" ";" lines "${rows}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*\\[ *[0-9]+\\] (\\+base\\[ *[0-9]+\\] +[0-9a-fA-F]+ )?([^ \t]+)[ \t]*$")
            list(APPEND names "${CMAKE_MATCH_2}")
        elseif(line MATCHES "^[ \t]*Ordinal +Hint +Name[ \t]*$" OR line MATCHES "^[ \t]*$")
        else()
            set(problem "a line of objdump's export name table in no known layout: '${line}'")
            break()
        endif()
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
    set(${error} "${problem}" PARENT_SCOPE)
endfunction()

# Sets out to the imported DLLs' names, in lower case, in the dump's order.
function(objdump_imports dump out)
    string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
    set(dlls "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
        string(STRIP "${dll}" dll)
        string(TOLOWER "${dll}" dll)
        list(APPEND dlls "${dll}")
    endforeach()
    set(${out} "${dlls}" PARENT_SCOPE)
endfunction()
