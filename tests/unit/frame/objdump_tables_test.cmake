# The reader of objdump's export and import tables, on the text of each
# binutils layout: the same DLL reads the same in both, a dump without exports
# has none, and a layout the reader does not know is an error, not an empty
# list.
include(${CMAKE_CURRENT_LIST_DIR}/../../support/objdump_tables.cmake)

set(imports_text "\
The Import Tables (interpreted .idata section contents)
	DLL Name: KERNEL32.dll
	vma:     Ordinal  Hint  Member-Name  Bound-To
	0001b1fc  <none>  00a4  CompareStringOrdinal

	DLL Name: USER32.dll
	0001b2a0  <none>  0012  CallNextHookEx
")

# binutils 2.40
set(case_2_40 "\
Export Address Table -- Ordinal Base 1
	[   0] RVA 000018a0
	[   1] RVA 00001830

[Ordinal/Name Pointer] Table
	[   0] EDH_OnCmdProc
	[   1] EDH_OnHandleEvent

${imports_text}")
set(case_2_40_exports "EDH_OnCmdProc;EDH_OnHandleEvent")

# binutils 2.44: the export address table's rows look like the names' rows.
set(case_2_44 "\
Export Address Table -- Ordinal Base 1
	          Ordinal  Address  Type
	[   0] +base[   1] 000018a0 Export RVA
	[   1] +base[   2] 00001830 Export RVA

[Ordinal/Name Pointer] Table -- Ordinal Base 1
	          Ordinal   Hint Name
	[   0] +base[   1]  0000 EDH_OnCmdProc
	[   1] +base[   2]  0001 EDH_OnHandleEvent

${imports_text}")
set(case_2_44_exports "EDH_OnCmdProc;EDH_OnHandleEvent")

set(case_no_exports "${imports_text}")
set(case_no_exports_exports "")

set(case_unknown_layout "\
[Ordinal/Name Pointer] Table
	EDH_OnCmdProc @1
	EDH_OnHandleEvent @2

${imports_text}")
set(case_unknown_layout_error "EDH_OnCmdProc @1")

set(failures 0)
foreach(case 2_40 2_44 no_exports unknown_layout)
    objdump_exports("${case_${case}}" exports error)
    if(DEFINED case_${case}_error)
        string(FIND "${error}" "${case_${case}_error}" at)
        if(at LESS 0)
            message(SEND_ERROR "${case}: expected an error naming '${case_${case}_error}', got '${error}'")
        endif()
    elseif(error OR NOT exports STREQUAL "${case_${case}_exports}")
        message(SEND_ERROR "${case}: exports [${exports}] error '${error}', expected [${case_${case}_exports}]")
    endif()
    objdump_imports("${case_${case}}" imports)
    if(NOT imports STREQUAL "kernel32.dll;user32.dll")
        message(SEND_ERROR "${case}: imports [${imports}]")
    endif()
endforeach()
